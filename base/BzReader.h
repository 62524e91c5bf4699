// Decompressed bytes of one bzip2 stream: the sequential reader (BzReader) over a byte stream, and the
// interface the patch reader takes its block data through.
// Read gives up to count bytes and 0 once the stream's end marker has been passed or the compressed input
// ran out; corrupt data is an IOException. Bytes after the end marker are not read.
#pragma once

#include "base/ByteStream.h"

#include <bzlib.h>

#include <cstdint>
#include <vector>

class BzInput {
public:
    virtual ~BzInput() = default;
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
};

class BzReader : public BzInput {
public:
    // source is read from its current position and must outlive the reader.
    explicit BzReader(ByteStream& source);
    ~BzReader() override;
    BzReader(const BzReader&) = delete;
    BzReader& operator=(const BzReader&) = delete;

    size_t Read(uint8_t* buffer, size_t count) override;

private:
    ByteStream& source_;
    bz_stream bz_{};
    std::vector<uint8_t> in_;
    bool ended_ = false;
};

// Throws the error of a failed libbz2 call.
[[noreturn]] void ThrowBzError(int code);
