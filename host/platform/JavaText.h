// Texts as the game's Java plug-ins take them: UTF-16 big-endian bytes without a byte-order mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace JavaText {

// The UTF-8 text as UTF-16 big-endian bytes; a malformed sequence becomes U+FFFD, as the platform's
// encoder replaces what it cannot encode.
std::vector<uint8_t> Utf16BigEndian(const std::string& text);

// None for the empty text, else Utf16BigEndian.
std::optional<std::vector<uint8_t>> Utf16BigEndianOrNone(const std::string& text);

} // namespace JavaText
