/*
 * Turns UTF-8 text into 16-bit units, one code point at a time. Utf16BigEndian owns the index,
 * Next decodes at that index and moves it on, and Put appends each unit high byte first. Next
 * advances by at least one byte even on bad input, which is what ends the loop.
 */
#include "host/platform/JavaText.h"

namespace JavaText {
namespace {
void Put(std::vector<uint8_t>& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit >> 8));
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
}

// Decodes one code point at `i`, advancing `i`; U+FFFD for a malformed, overlong or surrogate sequence.
uint32_t Next(const std::string& s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t lead = b(i);
    int len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            // Skips the accepted bytes but not the offending one, which may start a character
            // itself: E2 41 42 gives U+FFFD, then A and B.
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += len;
    // Smallest code point allowed per length, indexed by len: C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}
} // namespace

std::vector<uint8_t> Utf16BigEndian(const std::string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = Next(text, i);
        if (cp >= 0x10000) {
            // U+1F600 becomes 0xF600 here, then the pair D83D DE00.
            cp -= 0x10000;
            Put(out, 0xD800 | (cp >> 10));
            Put(out, 0xDC00 | (cp & 0x3FF));
        } else {
            Put(out, cp);
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> Utf16BigEndianOrNone(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return Utf16BigEndian(text);
}

} // namespace JavaText
