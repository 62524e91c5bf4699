/*
 * Feeds compressed bytes from source_ through one libbz2 stream straight into the caller's buffer.
 * The stream lives from constructor to destructor, so each Read resumes where the last one stopped
 * and refills in_ only once libbz2 has used it up. Failed libbz2 calls become exceptions in
 * ThrowBzError.
 */
#include "base/BzReader.h"

#include "engine/core/Errors.h"

#include <new>

namespace {
constexpr size_t kInputChunk = 64 * 1024;
constexpr int kBzCutShort = -100; // not one of libbz2's codes
} // namespace

void ThrowBzError(int code) {
    if (code == kBzCutShort) throw engine::IOException("the bzip2 data ends before its end marker");
    if (code == BZ_MEM_ERROR) throw std::bad_alloc();
    if (code == BZ_DATA_ERROR || code == BZ_DATA_ERROR_MAGIC)
        throw engine::IOException("The bzip2 data is corrupt.");
    throw engine::IOException("bzip2 decompression failed (" + std::to_string(code) + ").");
}

BzReader::BzReader(ByteStream& source) : source_(source), in_(kInputChunk) {
    int rc = BZ2_bzDecompressInit(&bz_, 0, 0);
    if (rc != BZ_OK) ThrowBzError(rc);
}

BzReader::~BzReader() {
    BZ2_bzDecompressEnd(&bz_);
}

size_t BzReader::Read(uint8_t* buffer, size_t count) {
    if (cutShort_) ThrowBzError(kBzCutShort);
    if (ended_ || count == 0) return 0;
    bz_.next_out = reinterpret_cast<char*>(buffer);
    // avail_out is an unsigned int, so a count of 5 GiB yields at most 1 GiB and the caller must
    // ask again.
    bz_.avail_out = static_cast<unsigned>(std::min<size_t>(count, 1u << 30));
    while (bz_.avail_out > 0) {
        if (bz_.avail_in == 0 && !sourceEnded_) {
            size_t n = source_.Read(in_.data(), in_.size());
            sourceEnded_ = n == 0;
            bz_.next_in = reinterpret_cast<char*>(in_.data());
            bz_.avail_in = static_cast<unsigned>(n);
        }
        // With the input gone, libbz2 may still hold decoded bytes of its block: they go out first.
        const unsigned outBefore = bz_.avail_out;
        int rc = BZ2_bzDecompress(&bz_);
        if (rc == BZ_STREAM_END) {
            ended_ = true;
            break;
        }
        if (rc != BZ_OK) ThrowBzError(rc);
        // libbz2 returns BZ_OK even when it can make no progress, so without this test a truncated
        // stream would loop here forever.
        if (bz_.avail_in == 0 && sourceEnded_ && bz_.avail_out == outBefore) {
            cutShort_ = true;
            break;
        }
    }
    const auto given = static_cast<size_t>(reinterpret_cast<uint8_t*>(bz_.next_out) - buffer);
    if (given == 0 && cutShort_) ThrowBzError(kBzCutShort);
    return given;
}
