/*
 * Inflates a gzip body with zlib through one fixed 64 KiB buffer, so memory use does not grow with
 * the output.
 */
#include "host/platform/HttpContentDecompressing.h"

#include "engine/core/Errors.h"

#include <zlib.h>

namespace ZorvaHot::Network {

bool HttpContentDecompressing::InflateGzip(const std::vector<uint8_t>& bytes, const Sink& sink) {
    if (bytes.size() < 2 || bytes[0] != 0x1f || bytes[1] != 0x8b)
        throw engine::FormatException(
            "The magic number in GZip header is not correct. Make sure you are passing in a GZip stream.");
    z_stream z{};
    // Adding 16 makes zlib expect a gzip header and check the trailer's checksum and length.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        throw engine::FormatException("gzip: cannot start the inflater");
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    uint8_t chunk[64 * 1024];
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        // Pieces go out before the trailer is checked, so a sink may already hold data when the
        // exception comes.
        if (got > 0 && !sink(chunk, got)) return false;
        if (rc == Z_STREAM_END) {
            // Another member may follow; trailing bytes that are not one end the stream.
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b) break;
            // The reset keeps next_in and avail_in, so inflating continues at the next member's
            // header.
            inflateReset(&z);
            continue;
        }
        if (rc != Z_OK) break;
        // Input is used up with buffer room left: the stream ended early. A full buffer instead
        // needs another round.
        if (z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    if (rc != Z_STREAM_END)
        throw engine::FormatException("gzip: the compressed data is damaged or truncated");
    return true;
}

} // namespace ZorvaHot::Network
