/*
 * Converts between bytes and Base64 text through OpenSSL's block functions. Decode checks the text
 * itself first, because the library's own check is looser.
 */
#include "base/Base64.h"

#include <openssl/evp.h>

std::string Base64::Encode(std::span<const uint8_t> bytes) {
    // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 = 2 groups,
    // so 8 characters. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return out;
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> Base64::Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::vector<uint8_t>{};
    // EVP_DecodeBlock skips blanks and accepts "=" anywhere; the standard form allows neither.
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // Padding may stand only in the last two places, so "Q===" fails at index 1.
            if (i + 2 < text.size()) return std::nullopt;
            ++pad;
        } else if (!alpha || pad > 0) {
            return std::nullopt;
        }
    }
    std::vector<uint8_t> out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" returns 3, less 2 pads leaves 1
    // byte.
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}
