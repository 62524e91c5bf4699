/*
 * Turns text or bytes into AES-CBC cipher text and back. On the way in, text becomes UTF-8 bytes,
 * then IV plus cipher text, then Base64; the way back undoes these steps in reverse order. The key
 * is read from the build settings on each call, so nothing is kept between calls. The two methods
 * that take a caller's key or password return cipher text alone.
 */
#include "base/CryptoHelper_AES.h"

#include "base/AesCbc.h"
#include "base/Base64.h"
#include "base/BuildSettings.h"
#include "base/TextEncoding.h"
#include "engine/core/Errors.h"

#include <algorithm>

#include <openssl/rand.h>

namespace {

std::vector<uint8_t> Utf8Bytes(const std::string& text) {
    std::string s = TextEncoding::SanitizeUtf8(text);
    return {s.begin(), s.end()};
}

std::string Utf8Text(const std::vector<uint8_t>& bytes) {
    return TextEncoding::SanitizeUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

} // namespace

std::vector<uint8_t> CryptoHelper_AES::ShowKey() {
    const std::string& key = BuildSettings::Get().StringCipherKey();
    // The smaller of the two sizes keeps the end inside the key text: 16 bytes of text give 16 key
    // bytes, 40 give the first 32.
    return {key.begin(), key.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(key.size(), keySize))};
}

std::vector<uint8_t> CryptoHelper_AES::GenerateIV() {
    std::vector<uint8_t> iv(IvLength);
    // RAND_bytes returns 1 on success; going on after a failure could leave the IV as the zeros
    // the vector was filled with.
    if (RAND_bytes(iv.data(), IvLength) != 1) throw engine::CryptographicException("no random bytes");
    return iv;
}

std::vector<uint8_t> CryptoHelper_AES::Encrypt(const std::vector<uint8_t>& buffer) {
    // The IV is both the cipher's input and the start of the output, so the cipher text is
    // appended only after encryption. An empty buffer gives 32 bytes: the IV and one block of
    // padding.
    std::vector<uint8_t> out = GenerateIV();
    std::vector<uint8_t> cipher = AesCbc::Encrypt(ShowKey(), out, buffer);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

std::vector<uint8_t> CryptoHelper_AES::Decrypt(const std::vector<uint8_t>& buffer) {
    // Must come before first(IvLength), which may not reach past the end. Exactly 16 bytes pass
    // and leave an empty cipher text to AesCbc::Decrypt.
    if (buffer.size() < static_cast<size_t>(IvLength))
        throw engine::CryptographicException("The input data is shorter than the initialization vector.");
    std::span<const uint8_t> all(buffer);
    return AesCbc::Decrypt(ShowKey(), all.first(IvLength), all.subspan(IvLength));
}

std::string CryptoHelper_AES::EncryptString(const std::string& unencrypted) {
    return Base64::Encode(Encrypt(Utf8Bytes(unencrypted)));
}

std::string CryptoHelper_AES::DecryptString(const std::vector<uint8_t>& encrypted) {
    return Utf8Text(Decrypt(encrypted));
}

std::string CryptoHelper_AES::DecryptString(const std::string& encrypted) {
    auto bytes = Base64::Decode(encrypted);
    if (!bytes) throw engine::FormatException("The input is not a valid Base-64 string.");
    return DecryptString(*bytes);
}

std::vector<uint8_t> CryptoHelper_AES::EncryptStringToBytes_Aes(const std::string& plainText,
                                                               const std::vector<uint8_t>& Key,
                                                               const std::vector<uint8_t>& IV) {
    if (plainText.empty()) throw engine::ArgumentNullException("plainText");
    if (Key.empty()) throw engine::ArgumentNullException("Key");
    if (IV.empty()) throw engine::ArgumentNullException("IV");
    return AesCbc::Encrypt(Key, IV, Utf8Bytes(plainText));
}

std::string CryptoHelper_AES::EncryptByUserPassword(const std::string& unencrypted, const std::string& password) {
    // The password's UTF-8 bytes are the key itself, so they must number 16, 24 or 32; an empty
    // password raises the exception for "Key".
    return Base64::Encode(EncryptStringToBytes_Aes(unencrypted, Utf8Bytes(password), GenerateIV()));
}
