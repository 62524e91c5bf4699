// The checked-in fixture files under tests/base/fixtures/, by kind ("nrbf", "bsdiff").
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The folder of one kind of fixture, with its trailing slash.
inline std::string FixtureFolder(const std::string& kind) {
    return std::string(ZORVA_SOURCE_DIR) + "/tests/base/fixtures/" + kind + "/";
}

// A file's bytes; a failed expectation (and no bytes) when it cannot be opened.
inline std::vector<uint8_t> ReadFixtureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
