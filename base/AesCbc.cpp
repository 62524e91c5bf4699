#include "base/AesCbc.h"

#include "base/LargeBytes.h"
#include "base/ParallelBlocks.h"
#include "engine/core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/evp.h>

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

const EVP_CIPHER* CipherFor(size_t keySize) {
    switch (keySize) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: throw engine::CryptographicException("Specified key is not a valid size for this algorithm.");
    }
}

void CheckIv(std::span<const uint8_t> iv) {
    if (iv.size() != AesCbc::kBlock)
        throw engine::CryptographicException(
            "Specified initialization vector (IV) does not match the block size for this algorithm.");
}

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Ctx NewCtx(const EVP_CIPHER* cipher, std::span<const uint8_t> key, const uint8_t* iv, bool encrypt,
           bool pad) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
        throw engine::CryptographicException("cipher set-up failed");
    if (!pad) EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    return ctx;
}

// Runs all of `in` through ctx into out; returns the bytes written. EVP takes int lengths.
size_t UpdateAll(EVP_CIPHER_CTX* ctx, uint8_t* out, const uint8_t* in, size_t size) {
    constexpr size_t kPiece = size_t{1} << 30;
    size_t written = 0;
    for (size_t offset = 0; offset < size; offset += kPiece) {
        int produced = 0;
        if (EVP_CipherUpdate(ctx, out + written, &produced, in + offset,
                             static_cast<int>(std::min(kPiece, size - offset))) != 1)
            throw engine::CryptographicException("cipher failed");
        written += static_cast<size_t>(produced);
    }
    return written;
}

// Decrypts whole blocks without removing padding. Each plain block depends only on its own cipher block
// and the one before it, so the blocks are split over the pool, each chunk starting from the cipher block
// before it as its IV.
void DecryptBlocks(const EVP_CIPHER* cipher, std::span<const uint8_t> key, const uint8_t* iv,
                   const uint8_t* in, uint8_t* out, size_t blocks) {
    constexpr size_t kB = AesCbc::kBlock;
    ParallelBlocks(blocks, AesCbc::kDecryptChunkBytes / kB, [&](size_t begin, size_t end) {
        Ctx ctx =
            NewCtx(cipher, key, begin == 0 ? iv : in + (begin - 1) * kB, /*encrypt=*/false, /*pad=*/false);
        UpdateAll(ctx.get(), out + begin * kB, in + begin * kB, (end - begin) * kB);
    });
}

// The PKCS7 padding length of a decrypted last block; raises for invalid padding.
size_t PaddingOf(const uint8_t* lastBlock) {
    const uint8_t n = lastBlock[AesCbc::kBlock - 1];
    bool valid = n >= 1 && n <= AesCbc::kBlock;
    for (size_t i = 0; valid && i < n; ++i)
        valid = lastBlock[AesCbc::kBlock - 1 - i] == n;
    if (!valid) throw engine::CryptographicException("Padding is invalid and cannot be removed.");
    return n;
}

std::vector<uint8_t> Run(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                         std::span<const uint8_t> input) {
    const EVP_CIPHER* cipher = CipherFor(key.size());
    CheckIv(iv);
    if (encrypt) {
        Ctx ctx = NewCtx(cipher, key, iv.data(), /*encrypt=*/true, /*pad=*/true);
        std::vector<uint8_t> out = LargeBytes(AesCbc::kBlock * (input.size() / AesCbc::kBlock + 1));
        const size_t n = UpdateAll(ctx.get(), out.data(), input.data(), input.size());
        int fin = 0;
        if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &fin) != 1)
            throw engine::CryptographicException("cipher failed");
        return out;
    }
    if (input.size() % AesCbc::kBlock != 0)
        throw engine::CryptographicException("The input data is not a complete block.");
    if (input.empty()) return {};
    std::vector<uint8_t> out = LargeBytes(input.size());
    DecryptBlocks(cipher, key, iv.data(), input.data(), out.data(), input.size() / AesCbc::kBlock);
    out.resize(out.size() - PaddingOf(out.data() + out.size() - AesCbc::kBlock));
    return out;
}

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

void StreamFile(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv, const std::string& inPath,
                const std::string& outPath) {
    const EVP_CIPHER* cipher = CipherFor(key.size());
    CheckIv(iv);
    File in(std::fopen(inPath.c_str(), "rb"));
    if (!in) throw engine::IOException("cannot open " + inPath + ": " + std::strerror(errno));
    const std::string tmpPath = outPath + ".tmp";
    File out(std::fopen(tmpPath.c_str(), "wb"));
    if (!out) throw engine::IOException("cannot create " + tmpPath + ": " + std::strerror(errno));
    struct RemoveOnFailure {
        const std::string& path;
        bool keep = false;
        ~RemoveOnFailure() {
            if (!keep) std::remove(path.c_str());
        }
    } guard{tmpPath};

    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw engine::CryptographicException("cipher set-up failed");
    constexpr size_t kChunk = 1 << 20;
    std::vector<uint8_t> inBuf(kChunk), outBuf(kChunk + 16);
    uint64_t total = 0;
    for (;;) {
        const size_t n = std::fread(inBuf.data(), 1, kChunk, in.get());
        if (n == 0) {
            if (std::ferror(in.get())) throw engine::IOException("cannot read " + inPath);
            break;
        }
        total += n;
        int produced = 0;
        if (EVP_CipherUpdate(ctx.get(), outBuf.data(), &produced, inBuf.data(), static_cast<int>(n)) != 1)
            throw engine::CryptographicException("cipher failed");
        if (std::fwrite(outBuf.data(), 1, static_cast<size_t>(produced), out.get()) != static_cast<size_t>(produced))
            throw engine::IOException("cannot write " + tmpPath);
    }
    if (!encrypt && total % 16 != 0) throw engine::CryptographicException("The input data is not a complete block.");
    if (encrypt || total > 0) {
        int fin = 0;
        if (EVP_CipherFinal_ex(ctx.get(), outBuf.data(), &fin) != 1)
            throw engine::CryptographicException("Padding is invalid and cannot be removed.");
        if (std::fwrite(outBuf.data(), 1, static_cast<size_t>(fin), out.get()) != static_cast<size_t>(fin))
            throw engine::IOException("cannot write " + tmpPath);
    }
    if (std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0)
        throw engine::IOException("cannot write " + tmpPath);
    if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0)
        throw engine::IOException("cannot replace " + outPath + ": " + std::strerror(errno));
    guard.keep = true;
}

} // namespace

void AesCbc::EncryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv, const std::string& inPath,
                         const std::string& outPath) {
    StreamFile(true, key, iv, inPath, outPath);
}

void AesCbc::DecryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv, const std::string& inPath,
                         const std::string& outPath) {
    StreamFile(false, key, iv, inPath, outPath);
}

std::vector<uint8_t> AesCbc::Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> plain) {
    return Run(true, key, iv, plain);
}

std::vector<uint8_t> AesCbc::Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> cipher) {
    return Run(false, key, iv, cipher);
}
