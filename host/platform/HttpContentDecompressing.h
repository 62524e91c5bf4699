// Gzip (RFC 1952) decompression of a downloaded body.
#pragma once

#include <cstdint>
#include <vector>

namespace ZorvaHot::Network {

class HttpContentDecompressing {
public:
    // The decompressed bytes (every member of a multi-member stream). Data that is not gzip, or that ends
    // early, raises engine::FormatException.
    static std::vector<uint8_t> DecompressGzip(const std::vector<uint8_t>& bytes);
};

} // namespace ZorvaHot::Network
