// Gzip (RFC 1952) decompression of a downloaded body.
#pragma once

#include <cstdint>
#include <vector>

namespace ZorvaHot::Network {

class HttpContentDecompressing {
public:
    // The decompressed bytes (every member of a multi-member stream). Data that is not gzip, that ends
    // early, or that inflates past maxBytes raises engine::FormatException: a few KiB of gzip can stand for
    // gigabytes.
    static std::vector<uint8_t> DecompressGzip(const std::vector<uint8_t>& bytes,
                                               uint64_t maxBytes = UINT64_MAX);
};

} // namespace ZorvaHot::Network
