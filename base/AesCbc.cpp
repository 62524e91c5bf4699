#include "base/AesCbc.h"

#include "base/FileWriter.h"
#include "base/LargeBytes.h"
#include "base/ParallelBlocks.h"
#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER, CipherFree>;

// Fetched once per call: a context set up from EVP_aes_256_cbc() and the like fetches the cipher itself,
// under a lock that all the threads of a split decryption queue on at once.
Cipher CipherFor(size_t keySize) {
    const char* name = nullptr;
    switch (keySize) {
    case 16:
        name = "AES-128-CBC";
        break;
    case 24:
        name = "AES-192-CBC";
        break;
    case 32:
        name = "AES-256-CBC";
        break;
    default:
        throw engine::CryptographicException("Specified key is not a valid size for this algorithm.");
    }
    Cipher cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    if (!cipher) throw engine::CryptographicException("cipher set-up failed");
    return cipher;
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
    const Cipher owned = CipherFor(key.size());
    const EVP_CIPHER* cipher = owned.get();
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

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

std::string Reason() {
    return std::strerror(errno);
}

// Reads exactly `size` bytes at `offset`; a file that ends sooner was changed while it was read.
void ReadAt(int fd, uint8_t* data, size_t size, uint64_t offset, const std::string& path) {
    while (size > 0) {
        const ssize_t n = engine::fileio::Pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw engine::IOException("cannot read " + path + ": " + Reason());
        if (n == 0) throw engine::IOException("cannot read " + path + ": it ended while being read");
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
}

// Reads up to `size` bytes from the current position; fewer only at the end of the input.
size_t ReadSome(int fd, uint8_t* data, size_t size, const std::string& path) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = engine::fileio::Read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw engine::IOException("cannot read " + path + ": " + Reason());
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

constexpr size_t kWindow = AesCbc::kFileWindowBytes;
// Room behind a window's bytes for what the cipher holds back or adds: a block, and the padding block.
constexpr size_t kWindowSlack = 2 * AesCbc::kBlock;

// Writes the output window by window, each filled by `produce` (which returns its size and sets `last` with
// the last one). A window is written on a thread of its own while the next is produced into the other
// buffer: the writes into one file serialize, so they run beside the work rather than on several threads.
uint64_t WriteInWindows(FileWriter& out, const std::function<size_t(uint8_t* window, bool& last)>& produce) {
    std::unique_ptr<uint8_t[]> buffers[2] = {
        std::make_unique_for_overwrite<uint8_t[]>(kWindow + kWindowSlack),
        std::make_unique_for_overwrite<uint8_t[]>(kWindow + kWindowSlack)};
    std::future<void> writing; // after the buffers: ending it waits for the write that reads them
    uint64_t offset = 0;
    bool last = false;
    for (size_t w = 0; !last; ++w) {
        uint8_t* window = buffers[w % 2].get();
        const size_t bytes = produce(window, last);
        if (writing.valid()) writing.get(); // raises the previous write's error
        if (bytes == 0) continue;
        auto write = [&out, window, bytes] { out.Write({window, bytes}); };
        try {
            writing = std::async(std::launch::async, write);
        } catch (const std::system_error&) { // no thread to be had: write in line
            write();
        }
        offset += bytes;
    }
    if (writing.valid()) writing.get();
    return offset;
}

// Decrypts a regular file window by window. Each plain block depends only on its own cipher block and the
// one before it, so a window's blocks are split over the pool: each chunk reads its blocks and the one
// before them at their own offsets (reads of the page cache scale over cores) and decrypts them in place.
uint64_t DecryptRegularFile(const EVP_CIPHER* cipher, std::span<const uint8_t> key,
                            std::span<const uint8_t> iv, int in, uint64_t size, const std::string& inPath,
                            FileWriter& out) {
    constexpr size_t kB = AesCbc::kBlock;
    if (size % kB != 0) throw engine::CryptographicException("The input data is not a complete block.");
    if (size == 0) return 0;
    constexpr size_t kMinChunkBlocks = (size_t{128} << 10) / kB;
    uint64_t start = 0;
    return WriteInWindows(out, [&](uint8_t* window, bool& last) {
        const size_t bytes = static_cast<size_t>(std::min<uint64_t>(kWindow, size - start));
        ParallelBlocks(bytes / kB, kMinChunkBlocks, [&](size_t begin, size_t end) {
            const uint64_t offset = start + begin * kB;
            uint8_t chunkIv[kB];
            if (offset == 0)
                std::memcpy(chunkIv, iv.data(), kB);
            else
                ReadAt(in, chunkIv, kB, offset - kB, inPath);
            uint8_t* chunk = window + begin * kB;
            ReadAt(in, chunk, (end - begin) * kB, offset, inPath);
            Ctx ctx = NewCtx(cipher, key, chunkIv, /*encrypt=*/false, /*pad=*/false);
            UpdateAll(ctx.get(), chunk, chunk, (end - begin) * kB);
        });
        start += bytes;
        last = start == size;
        return last ? bytes - PaddingOf(window + bytes - kB) : bytes;
    });
}

// Streams any input through one context in order: encryption, whose blocks chain, and decryption of an
// input that cannot be read at offsets (a pipe).
uint64_t StreamInOrder(const EVP_CIPHER* cipher, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                       bool encrypt, int in, const std::string& inPath, FileWriter& out, uint64_t& total) {
    Ctx ctx = NewCtx(cipher, key, iv.data(), encrypt, /*pad=*/true);
    // Encryption runs in place: every window but the last is whole blocks, so the cipher holds nothing back
    // between them. Decryption holds back a block for the padding, which shifts its output.
    std::unique_ptr<uint8_t[]> input;
    if (!encrypt) input = std::make_unique_for_overwrite<uint8_t[]>(kWindow);
    total = 0;
    return WriteInWindows(out, [&](uint8_t* window, bool& last) {
        uint8_t* source = encrypt ? window : input.get();
        const size_t n = ReadSome(in, source, kWindow, inPath);
        total += n;
        size_t produced = UpdateAll(ctx.get(), window, source, n);
        last = n < kWindow;
        if (!last) return produced;
        if (!encrypt && total % AesCbc::kBlock != 0)
            throw engine::CryptographicException("The input data is not a complete block.");
        if (!encrypt && total == 0) return produced;
        int fin = 0;
        if (EVP_CipherFinal_ex(ctx.get(), window + produced, &fin) != 1)
            throw engine::CryptographicException("Padding is invalid and cannot be removed.");
        return produced + static_cast<size_t>(fin);
    });
}

// Returns the bytes read from the input.
uint64_t TransformFile(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                       const std::string& inPath, FileWriter& out) {
    const Cipher owned = CipherFor(key.size());
    const EVP_CIPHER* cipher = owned.get();
    CheckIv(iv);
    Fd in(engine::fileio::Open(inPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) throw engine::IOException("cannot open " + inPath + ": " + Reason());
    struct stat st {};
    if (fstat(in.Get(), &st) != 0) throw engine::IOException("cannot read " + inPath + ": " + Reason());
    const bool regular = S_ISREG(st.st_mode);
    const auto size = static_cast<uint64_t>(st.st_size);
    // Encryption pads to the next whole block; decryption gives at most the input's size.
    if (regular) out.Reserve(encrypt ? (size / AesCbc::kBlock + 1) * AesCbc::kBlock : size);
    if (!encrypt && regular) {
        DecryptRegularFile(cipher, key, iv, in.Get(), size, inPath, out);
        return size;
    }
    uint64_t read = 0;
    StreamInOrder(cipher, key, iv, encrypt, in.Get(), inPath, out, read);
    return read;
}

} // namespace

uint64_t AesCbc::EncryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                             const std::string& inPath, FileWriter& out) {
    return TransformFile(true, key, iv, inPath, out);
}

uint64_t AesCbc::DecryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                             const std::string& inPath, FileWriter& out) {
    return TransformFile(false, key, iv, inPath, out);
}

std::vector<uint8_t> AesCbc::Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> plain) {
    return Run(true, key, iv, plain);
}

std::vector<uint8_t> AesCbc::Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> cipher) {
    return Run(false, key, iv, cipher);
}
