// AES in CBC mode with PKCS7 padding over OpenSSL EVP; the key size (16, 24 or 32 bytes) picks AES-128/192/256.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class AesCbc {
public:
    // Failures (a key or IV of a wrong size, a cipher text that is not whole blocks, bad padding) raise
    // engine::CryptographicException. An empty cipher text decrypts to nothing. Safe from any thread.
    static std::vector<uint8_t> Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                        std::span<const uint8_t> plain);
    static std::vector<uint8_t> Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                        std::span<const uint8_t> cipher);
};
