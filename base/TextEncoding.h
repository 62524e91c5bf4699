// UTF-8 text from bytes: invalid sequences replaced (never raised), and file text decoded by its byte-order mark.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TextEncoding {
public:
    // The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
    static std::string SanitizeUtf8(std::string_view bytes);
    // Text of a file: UTF-8 with or without its byte-order mark, or UTF-16 (LE or BE) or UTF-32 LE with its
    // byte-order mark, as UTF-8.
    static std::string DecodeFileText(std::span<const uint8_t> bytes);
};
