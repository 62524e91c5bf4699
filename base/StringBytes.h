// A holder of one byte array.
#pragma once

#include <cstdint>
#include <vector>

class StringBytes {
public:
    explicit StringBytes(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    std::vector<uint8_t> bytes;
};
