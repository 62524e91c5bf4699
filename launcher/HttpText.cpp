/*
 * Turns raw bytes into UTF-8 text by looking at their first two or three bytes. Bytes with a UTF-8
 * mark or with no known mark are copied without validation; UTF-16 of either byte order is read
 * unit by unit and encoded again through AppendUtf8.
 */
#include "launcher/HttpText.h"

namespace ZorvaHybrid::HttpText {

namespace {
// Appends one code point as one to four bytes, chosen by its size: 0x20AC is below 0x10000 and
// gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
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
} // namespace

std::string Decode(const std::vector<uint8_t>& b) {
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return std::string(b.begin() + 3, b.end());
    const bool little = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool big = b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (!little && !big) return std::string(b.begin(), b.end());
    // Reads the bytes at i and i + 1, so each caller checks the bound first.
    auto unit = [&](size_t i) -> uint32_t { return little ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]); };
    std::string out;
    // Starts behind the two-byte mark; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < b.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
            const uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i skips the low half just used.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, u);
    }
    return out;
}

} // namespace ZorvaHybrid::HttpText
