// Byte arrays written as text in tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

using ByteArray = std::vector<uint8_t>;

inline ByteArray BytesOf(std::string_view s) { return {s.begin(), s.end()}; }
