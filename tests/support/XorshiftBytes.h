// The data generator of tests/base/fixtures/bsdiff/make.py (xorshift32, one low byte per step), for the
// bsdiff tests and the bsdiff fuzz target, whose fixtures were made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> XorshiftBytes(uint32_t x, size_t size) {
    std::vector<uint8_t> out(size);
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}
