// Applies a bsdiff 4.0 patch to old bytes, streaming, and carries the match search of the diff side.
// Static and stateless: every Apply keeps its state in the call, so calls may run at once on different
// streams. Every failure is raised to the caller (engine::ArgumentException family, InvalidOperationException
// "Corrupt patch." or naming the control triple that points outside the old data, EndOfStreamException,
// the decompressor's IOException); bytes already written stay written, and the streams Apply opened are
// released.
#pragma once

#include "base/ByteStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class BSDiffPatch {
public:
    BSDiffPatch() = delete;

    // "BSDIFF40" read as one little-endian number.
    static constexpr int64_t c_fileSignature = 0x3034464649445342;
    static constexpr int32_t c_headerSize = 32;

    // Returns at each call a new readable, seekable stream over the whole patch, at its first byte.
    using PatchOpener = std::function<std::unique_ptr<ByteStream>()>;

    // Writes the new data to output from its current position. input (readable, seekable) is the old
    // data. Neither input nor output is flushed or closed. The patch is opened four times: the header,
    // then the control, diff and extra blocks, each read as its own bzip2 stream; the diff block, which
    // holds most of the work, has its bzip2 blocks decoded at once on the engine's worker pool when it
    // has several (BzBlockReader).
    static void Apply(ByteStream* input, const PatchOpener& openPatchStream, ByteStream* output);

    // The longest match of newData from newOffset among the suffixes of oldData listed in the sorted
    // suffix array I between start and end inclusive; pos gets its start in oldData. An index outside
    // I, or a byte it would read outside oldData or newData (a negative entry or offset), is an
    // ArgumentOutOfRangeException naming the argument.
    static int32_t Search(std::span<const int32_t> I, std::span<const uint8_t> oldData,
                          std::span<const uint8_t> newData, int32_t newOffset, int32_t start, int32_t end,
                          int32_t& pos);

    // Decoding of the diff block on the pool, or all of it on the calling thread. For tests and
    // benchmarks.
    enum class DiffDecoding { Parallel, Sequential };
    static void Apply(ByteStream* input, const PatchOpener& openPatchStream, ByteStream* output,
                      DiffDecoding decoding);

private:
    template <class Stream> static std::vector<uint8_t> ReadExactly(Stream* stream, int32_t count);
    template <class Stream>
    static void ReadExactly(Stream* stream, std::vector<uint8_t>* buffer, int32_t offset, int32_t count);
    static int64_t ReadInt64(const std::vector<uint8_t>& buf, int32_t offset);
    static int32_t CompareBytes(std::span<const uint8_t> left, int32_t leftOffset,
                                std::span<const uint8_t> right, int32_t rightOffset);
    static int32_t MatchLength(std::span<const uint8_t> oldData, int32_t oldOffset,
                               std::span<const uint8_t> newData, int32_t newOffset);
};
