// Decompressed bytes of one bzip2 stream: the sequential reader (BzReader) over a byte stream, and the
// interface the patch reader takes its block data through.
// Read gives up to count bytes, and 0 once the stream's end marker has been passed; bytes after the end
// marker are not read. Corrupt data is an IOException "The bzip2 data is corrupt.", raised by the Read in
// which libbz2 finds it. Compressed data that ends before the end marker is an IOException "the bzip2
// data ends before its end marker", raised by the Read after the one that gave the last decoded byte (and
// by every Read after it).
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

    // True once the compressed data has been found to end before the end marker.
    bool CutShort() const { return cutShort_; }

private:
    ByteStream& source_;
    bz_stream bz_{};
    std::vector<uint8_t> in_;
    bool sourceEnded_ = false;
    bool ended_ = false;
    bool cutShort_ = false;
};

// Throws the error of a failed libbz2 call.
[[noreturn]] void ThrowBzError(int code);
