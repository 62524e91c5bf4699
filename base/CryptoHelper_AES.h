// The string cipher: AES-CBC with PKCS7 padding under the built-in key, a fresh random IV in front.
//
// Stored layout: 16 bytes of IV, then the cipher text; the text forms carry it in standard Base64. The key
// is the first keySize bytes of the UTF-8 key text of the build settings (16 characters: AES-128). Each
// call has its own IV and transform, so any thread may call at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CryptoHelper_AES {
public:
    static constexpr int IvLength = 16;
    static constexpr int keySize = 32;

    // IV + cipher text of buffer under the built-in key.
    static std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& buffer);
    // The plain bytes of IV + cipher text. A buffer shorter than the IV, a cipher text that is not whole
    // blocks or bad padding raises engine::CryptographicException.
    static std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& buffer);
    // Base64 of Encrypt(UTF-8 bytes of unencrypted).
    static std::string EncryptString(const std::string& unencrypted);
    static std::string DecryptString(const std::vector<uint8_t>& encrypted);
    // Text that is not Base64 raises engine::FormatException; the rest as Decrypt.
    static std::string DecryptString(const std::string& encrypted);
    // 16 fresh random bytes.
    static std::vector<uint8_t> GenerateIV();
    // The key bytes: the first keySize bytes at most of the UTF-8 key text.
    static std::vector<uint8_t> ShowKey();

    // The cipher text (no IV in front) of the UTF-8 bytes of plainText under Key (16, 24 or 32 bytes) and IV
    // (16 bytes). An empty plainText, Key or IV raises engine::ArgumentNullException naming "plainText",
    // "Key" or "IV", checked in that order; a key or IV of another length raises
    // engine::CryptographicException.
    static std::vector<uint8_t> EncryptStringToBytes_Aes(const std::string& plainText, const std::vector<uint8_t>& Key,
                                                        const std::vector<uint8_t>& IV);
    // Base64 of the cipher text of unencrypted under the UTF-8 bytes of password and a fresh IV, which is
    // not returned (nothing decrypts this form).
    static std::string EncryptByUserPassword(const std::string& unencrypted, const std::string& password);
};
