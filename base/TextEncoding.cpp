/*
 * Turns bytes into well-formed UTF-8, putting U+FFFD where the input is malformed. DecodeFileText
 * looks for a byte-order mark and picks the decoder: the UTF-16 and UTF-32 paths build code points
 * and emit them through AppendUtf8, while other text goes through SanitizeUtf8, which copies valid
 * sequences unchanged. The mark itself is left out of the result.
 */
#include "base/TextEncoding.h"

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Surrogates and values above U+10FFFF have no UTF-8 form, so they become the replacement text.
// U+20AC takes the three-byte branch: E2, 82, AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += kReplacement;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string FromUtf16(std::span<const uint8_t> b, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(b[i]) << 8) | b[i + 1] : (uint32_t(b[i + 1]) << 8) | b[i];
    };
    size_t i = 0;
    for (; i + 1 < b.size(); i += 2) {
        uint32_t u = unit(i);
        // A pair needs four bytes, hence i + 3. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
            uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                // Together with the loop's own step this passes both units.
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u); // a lone surrogate becomes U+FFFD
    }
    if (i < b.size()) out += kReplacement;
    return out;
}

} // namespace

std::string TextEncoding::SanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Length from the lead byte's high bits; 0 marks a byte that cannot start a sequence, such
        // as a stray 80 to BF.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid too.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += kReplacement;
            // Moving one byte, not len, keeps a valid character that follows a broken sequence: E2
            // 82 41 gives two U+FFFD, then A.
            ++i;
        }
    }
    return out;
}

std::string TextEncoding::DecodeFileText(std::span<const uint8_t> b) {
    // Must come before the UTF-16 test, as FF FE 00 00 also begins with the UTF-16 LE mark.
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
        std::string out;
        for (size_t i = 4; i + 3 < b.size(); i += 4)
            AppendUtf8(out, uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24);
        return out;
    }
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return FromUtf16(b.subspan(2), false);
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return FromUtf16(b.subspan(2), true);
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b = b.subspan(3);
    return SanitizeUtf8({reinterpret_cast<const char*>(b.data()), b.size()});
}
