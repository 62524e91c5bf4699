// Gzip (RFC 1952) decompression of a downloaded body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ZorvaHot::Network {

class HttpContentDecompressing {
public:
    // The decompressed bytes (every member of a multi-member stream). Data that is not gzip, that ends
    // early, or that inflates past maxBytes raises engine::FormatException: a few KiB of gzip can stand for
    // gigabytes.
    static std::vector<uint8_t> DecompressGzip(const std::vector<uint8_t>& bytes,
                                               uint64_t maxBytes = UINT64_MAX);

    // Hands the decompressed bytes to `sink` piece by piece, in order, without keeping them; a sink that
    // returns false stops the inflating there (InflateGzip then returns false). Raises
    // engine::FormatException for data that is not gzip or ends early; what the sink raises passes on.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    static bool InflateGzip(const std::vector<uint8_t>& bytes, const Sink& sink);
};

} // namespace ZorvaHot::Network
