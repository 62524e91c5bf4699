// AES in CBC mode with PKCS7 padding over OpenSSL EVP; the key size (16, 24 or 32 bytes) picks
// AES-128/192/256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class FileWriter;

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
    // The same transforms from the file at inPath (a pipe or a FIFO will do) into a writer, which the
    // caller commits: the result and the errors are those of the forms above, file errors raise
    // engine::IOException. The output is written in order, its room reserved at once for a regular input.
    // Returns the bytes read from the input (0 for one that turned out empty, such as an empty pipe).
    static uint64_t EncryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                const std::string& inPath, FileWriter& out);
    static uint64_t DecryptFile(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                const std::string& inPath, FileWriter& out);
};
