#include "base/AesCbc.h"

#include "engine/core/Errors.h"

#include <cerrno>
#include <climits>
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

std::vector<uint8_t> Run(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                         std::span<const uint8_t> input) {
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (iv.size() != 16)
        throw engine::CryptographicException("Specified initialization vector (IV) does not match the block size for this algorithm.");
    if (!encrypt && input.size() % 16 != 0)
        throw engine::CryptographicException("The input data is not a complete block.");
    if (!encrypt && input.empty()) return {};
    if (input.size() > static_cast<size_t>(INT_MAX) - 32) throw engine::CryptographicException("input too large");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw engine::CryptographicException("cipher set-up failed");
    std::vector<uint8_t> out(input.size() + 16);
    int n = 0, fin = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, input.data(), static_cast<int>(input.size())) != 1)
        throw engine::CryptographicException("cipher failed");
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &fin) != 1)
        throw engine::CryptographicException("Padding is invalid and cannot be removed.");
    out.resize(static_cast<size_t>(n + fin));
    return out;
}

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

void StreamFile(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv, const std::string& inPath,
                const std::string& outPath) {
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (iv.size() != 16)
        throw engine::CryptographicException("Specified initialization vector (IV) does not match the block size for this algorithm.");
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
