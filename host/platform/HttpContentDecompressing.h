// Gzip (RFC 1952) decompression of a downloaded body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ZorvaHot::Network {

class HttpContentDecompressing {
public:
    // Hands the decompressed bytes (every member of a multi-member stream) to `sink` piece by piece, in
    // order, without keeping them; a sink that returns false stops the inflating there (InflateGzip then
    // returns false), since a few KiB of gzip can stand for gigabytes. Raises engine::FormatException for
    // data that is not gzip or ends early; what the sink raises passes on.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    static bool InflateGzip(const std::vector<uint8_t>& bytes, const Sink& sink);
};

} // namespace ZorvaHot::Network
