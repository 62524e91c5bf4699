/*
 * Reads an image's size from its header alone: LoadImage tries PNG, then JPEG, and changes the
 * texture only once one of them has given a size.
 */
#include "engine/ui/Texture2D.h"

#include <optional>
#include <utility>

namespace engine {
namespace {
uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

std::optional<std::pair<int, int>> PngSize(const std::vector<uint8_t>& d) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (0 to 7), the first chunk's length and type (8 to 15), and the
    // width and height (16 to 23).
    if (d.size() < 24) return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (d[i] != sig[i]) return std::nullopt;
    if (d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return std::nullopt;
    uint32_t w = Be32(d, 16), h = Be32(d, 20);
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
    return std::pair<int, int>(int(w), int(h));
}

// Walks the JPEG markers to the first start-of-frame segment.
std::optional<std::pair<int, int>> JpegSize(const std::vector<uint8_t>& d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return std::nullopt;
        uint8_t marker = d[at + 1];
        size_t len = (size_t(d[at + 2]) << 8) | d[at + 3];
        if (len < 2) return std::nullopt;
        // C4, C8 and CC lie within the frame range but are not frame headers, so they hold no
        // size.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // The loop guarantees only four bytes, while the size fields reach to at + 8.
            if (at + 9 > d.size()) return std::nullopt;
            int h = (d[at + 5] << 8) | d[at + 6];
            int w = (d[at + 7] << 8) | d[at + 8];
            if (w == 0 || h == 0) return std::nullopt;
            return std::pair<int, int>(w, h);
        }
        // The length counts its own two bytes but not the marker's two: a length of 16 moves on by
        // 18.
        at += 2 + len;
    }
    return std::nullopt;
}
} // namespace

bool Texture2D::LoadImage(const std::vector<uint8_t>& data) {
    auto size = PngSize(data);
    if (!size) size = JpegSize(data);
    if (!size) return false;
    width_ = size->first;
    height_ = size->second;
    encoded_ = data;
    return true;
}

} // namespace engine
