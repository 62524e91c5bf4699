// Standard Base64 (with "=" padding, no line breaks) over OpenSSL.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Base64 {
public:
    static std::string Encode(std::span<const uint8_t> bytes);
    // None when text is not standard Base64 (white space is not allowed; the length must be a multiple of 4).
    static std::optional<std::vector<uint8_t>> Decode(std::string_view text);
};
