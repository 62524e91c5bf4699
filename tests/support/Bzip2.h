// One bzip2 stream of the given bytes, made by libbz2, for the tests of the bzip2 readers.
#pragma once

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> Bz(const std::vector<uint8_t>& plain, int level = 1) {
    unsigned size = static_cast<unsigned>(plain.size() + plain.size() / 100 + 600);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                       const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                       static_cast<unsigned>(plain.size()), level, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}
