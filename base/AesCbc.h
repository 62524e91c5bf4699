// AES in CBC mode with PKCS7 padding over OpenSSL EVP; the key size (16, 24 or 32 bytes) picks
// AES-128/192/256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class AesCbc {
public:
    static constexpr size_t kBlock = 16;
    // Decryption splits its blocks over the pool in chunks of at least this size; encryption chains its
    // blocks and runs on the calling thread.
    static constexpr size_t kDecryptChunkBytes = size_t{1} << 20;
    // The file forms work in windows of this size: one is written while the next is made (decryption of
    // a regular file splits a window's blocks over the pool), so a call holds two (three to decrypt a pipe).
    static constexpr size_t kFileWindowBytes = size_t{2} << 20;

    // Failures (a key or IV of a wrong size, a cipher text that is not whole blocks, bad padding) raise
    // engine::CryptographicException. An empty cipher text decrypts to nothing. Safe from any thread.
    static std::vector<uint8_t> Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                        std::span<const uint8_t> plain);
    static std::vector<uint8_t> Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                        std::span<const uint8_t> cipher);
    // The same transforms from one file to another: the result and the errors are those of the forms
    // above. The output is written through a temporary of its own beside it ("<outPath>.tmp-<pid>-<n>")
    // and replaces `outPath` only once complete; file errors raise engine::IOException.
    static void EncryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                            const std::string& inPath, const std::string& outPath);
    static void DecryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                            const std::string& inPath, const std::string& outPath);
    // The same into an open descriptor instead of a path: written in order from its position on (so a pipe
    // or a device will do), a regular file's room allocated at once and cut to what was written; the
    // descriptor stays open, and what was written stays on a failure. outName names it in errors. Returns
    // the bytes read from the input (0 for an input that turned out empty, such as an empty pipe).
    static uint64_t EncryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                const std::string& inPath, int outFd, const std::string& outName);
    static uint64_t DecryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                const std::string& inPath, int outFd, const std::string& outName);
};
