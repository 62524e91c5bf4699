#include "base/BSDiffPatch.h"

#include "base/BzBlockReader.h"
#include "base/BzReader.h"
#include "engine/core/Errors.h"

#include <algorithm>

namespace {

constexpr int32_t kBufferSize = 1048576;

[[noreturn]] void ThrowCorrupt() {
    throw engine::InvalidOperationException("Corrupt patch.");
}

// A control triple that points outside the old data; triples count from 1.
[[noreturn]] void ThrowTriple(int64_t triple, const std::string& fault) {
    throw engine::InvalidOperationException("the patch's control triple " + std::to_string(triple) + " " +
                                            fault);
}

// The platform's integer arithmetic wraps; these keep its results without signed overflow.
int64_t Add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

std::unique_ptr<ByteStream> Open(const BSDiffPatch::PatchOpener& open) {
    std::unique_ptr<ByteStream> s = open();
    if (!s) throw engine::ArgumentException("Patch stream must be readable.", "openPatchStream");
    return s;
}

} // namespace

template <class Stream> std::vector<uint8_t> BSDiffPatch::ReadExactly(Stream* stream, int32_t count) {
    if (count < 0) throw engine::ArgumentOutOfRangeException("count");
    std::vector<uint8_t> buffer(static_cast<size_t>(count));
    ReadExactly(stream, &buffer, 0, count);
    return buffer;
}

template <class Stream>
void BSDiffPatch::ReadExactly(Stream* stream, std::vector<uint8_t>* buffer, int32_t offset, int32_t count) {
    if (!stream) throw engine::ArgumentNullException("stream");
    if (!buffer) throw engine::ArgumentNullException("buffer");
    auto length = static_cast<int64_t>(buffer->size());
    if (offset < 0 || offset > length) throw engine::ArgumentOutOfRangeException("offset");
    if (count < 0 || count > length - offset) throw engine::ArgumentOutOfRangeException("count");
    while (count > 0) {
        size_t n = stream->Read(buffer->data() + offset, static_cast<size_t>(count));
        if (n == 0) throw engine::EndOfStreamException("Unable to read beyond the end of the stream.");
        count -= static_cast<int32_t>(n);
        offset += static_cast<int32_t>(n);
    }
}

int64_t BSDiffPatch::ReadInt64(const std::vector<uint8_t>& buf, int32_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) + 8 > buf.size())
        throw engine::ArgumentOutOfRangeException("offset");
    const uint8_t* b = buf.data() + offset;
    int64_t value = b[7] & 0x7F;
    for (int i = 6; i >= 0; --i)
        value = value * 256 + b[i];
    return (b[7] & 0x80) ? -value : value;
}

void BSDiffPatch::Apply(ByteStream* input, const PatchOpener& openPatchStream, ByteStream* output) {
    Apply(input, openPatchStream, output, DiffDecoding::Parallel);
}

void BSDiffPatch::Apply(ByteStream* input, const PatchOpener& openPatchStream, ByteStream* output,
                        DiffDecoding decoding) {
    if (!input) throw engine::ArgumentNullException("input");
    if (!openPatchStream) throw engine::ArgumentNullException("openPatchStream");
    if (!output) throw engine::ArgumentNullException("output");

    int64_t controlLength, diffLength, newSize;
    {
        std::unique_ptr<ByteStream> header = Open(openPatchStream);
        if (!header->CanRead())
            throw engine::ArgumentException("Patch stream must be readable.", "openPatchStream");
        if (!header->CanSeek())
            throw engine::ArgumentException("Patch stream must be seekable.", "openPatchStream");
        std::vector<uint8_t> h = ReadExactly(header.get(), c_headerSize);
        if (ReadInt64(h, 0) != c_fileSignature) ThrowCorrupt();
        controlLength = ReadInt64(h, 8);
        diffLength = ReadInt64(h, 16);
        newSize = ReadInt64(h, 24);
        if (controlLength < 0 || diffLength < 0 || newSize < 0) ThrowCorrupt();
    }

    // A growing in-memory output gets the declared size at once instead of doubling up to it (which
    // briefly holds the old and the new buffer). The header is not trusted that far: beyond a few times
    // the old data the output grows as it is written.
    if (auto* memory = dynamic_cast<MemoryStream*>(output); memory && memory->CanWrite()) {
        const int64_t cap = Add64(std::max<int64_t>(input->Length(), 0) * 4, kBufferSize);
        memory->Reserve(static_cast<size_t>(std::min(newSize, cap)));
    }

    std::vector<uint8_t> newData(kBufferSize);
    std::vector<uint8_t> oldData(kBufferSize);
    std::vector<uint8_t> controlBuffer(8);
    int64_t control[3];

    // Declared in opening order, so they are released in reverse, decompressors first.
    std::unique_ptr<ByteStream> controlStream = Open(openPatchStream);
    std::unique_ptr<ByteStream> diffStream = Open(openPatchStream);
    std::unique_ptr<ByteStream> extraStream = Open(openPatchStream);
    controlStream->Seek(c_headerSize, SeekOrigin::Current);
    diffStream->Seek(Add64(c_headerSize, controlLength), SeekOrigin::Current);
    extraStream->Seek(Add64(Add64(c_headerSize, controlLength), diffLength), SeekOrigin::Current);
    auto controlInput = std::make_unique<BzReader>(*controlStream);
    std::unique_ptr<BzInput> diffInput;
    if (decoding == DiffDecoding::Parallel)
        diffInput = std::make_unique<BzBlockReader>(*diffStream, diffLength);
    else
        diffInput = std::make_unique<BzReader>(*diffStream);
    auto extraInput = std::make_unique<BzReader>(*extraStream);

    // The old data does not change during the call: its length is taken once, and its position followed
    // here, instead of asking a file for both at every run.
    const int64_t inputLength = input->Length();
    int32_t oldPosition = 0;
    int32_t newPosition = 0;
    int64_t triple = 0; // read so far
    while (newPosition < newSize) {
        for (int64_t& number : control) {
            ReadExactly(controlInput.get(), &controlBuffer, 0, 8);
            number = ReadInt64(controlBuffer, 0);
        }
        ++triple;

        if (Add64(newPosition, control[0]) > newSize) ThrowCorrupt();
        // The old position is where the triple before left it (the first starts at 0).
        if (oldPosition < 0)
            ThrowTriple(triple - 1, "moves the old position to " + std::to_string(oldPosition) +
                                        ", before the start of the old data");
        input->SetPosition(oldPosition);
        int64_t inputPosition = oldPosition; // where the reads below leave it
        for (int32_t left = Low32(control[0]); left > 0;) {
            int32_t chunk = std::min(left, kBufferSize);
            ReadExactly(diffInput.get(), &newData, 0, chunk);
            // The old bytes are added only as far as the old data reaches.
            int32_t available = std::min(chunk, Low32(inputLength - inputPosition));
            if (available < 0)
                ThrowTriple(triple, "starts its diff run at old position " + std::to_string(oldPosition) +
                                        ", past the end of the old data (" + std::to_string(inputLength) +
                                        " bytes)");
            ReadExactly(input, &oldData, 0, available);
            inputPosition += available;
            uint8_t* n = newData.data();
            const uint8_t* o = oldData.data();
            for (int32_t i = 0; i < available; ++i)
                n[i] = static_cast<uint8_t>(n[i] + o[i]);
            output->Write(newData.data(), static_cast<size_t>(chunk));
            newPosition = Add32(newPosition, chunk);
            oldPosition = Add32(oldPosition, chunk);
            left -= chunk;
        }

        if (Add64(newPosition, control[1]) > newSize) ThrowCorrupt();
        for (int32_t left = Low32(control[1]); left > 0;) {
            int32_t chunk = std::min(left, kBufferSize);
            ReadExactly(extraInput.get(), &newData, 0, chunk);
            output->Write(newData.data(), static_cast<size_t>(chunk));
            newPosition = Add32(newPosition, chunk);
            left -= chunk;
        }

        oldPosition = Low32(Add64(oldPosition, control[2]));
    }
}

// The byte loops below read left[leftOffset .. leftOffset + n) and right[rightOffset .. rightOffset + n);
// n is bounded by both arrays' ends, so only a negative offset can reach outside them.
namespace {
int64_t Overlap(size_t leftSize, int32_t leftOffset, size_t rightSize, int32_t rightOffset,
                const char* leftName, const char* rightName) {
    int64_t n = std::min(int64_t(leftSize) - leftOffset, int64_t(rightSize) - rightOffset);
    if (n > 0 && leftOffset < 0) throw engine::ArgumentOutOfRangeException(leftName);
    if (n > 0 && rightOffset < 0) throw engine::ArgumentOutOfRangeException(rightName);
    return n;
}

int32_t Entry(std::span<const int32_t> I, int64_t index, const char* name) {
    if (index < 0 || index >= int64_t(I.size())) throw engine::ArgumentOutOfRangeException(name);
    return I[static_cast<size_t>(index)];
}
} // namespace

int32_t BSDiffPatch::CompareBytes(std::span<const uint8_t> left, int32_t leftOffset,
                                  std::span<const uint8_t> right, int32_t rightOffset) {
    int64_t n = Overlap(left.size(), leftOffset, right.size(), rightOffset, "I", "newOffset");
    for (int64_t i = 0; i < n; ++i) {
        int32_t diff = int32_t(left[leftOffset + i]) - int32_t(right[rightOffset + i]);
        if (diff != 0) return diff;
    }
    return 0;
}

int32_t BSDiffPatch::MatchLength(std::span<const uint8_t> oldData, int32_t oldOffset,
                                 std::span<const uint8_t> newData, int32_t newOffset) {
    int64_t n = Overlap(oldData.size(), oldOffset, newData.size(), newOffset, "I", "newOffset");
    int64_t i = 0;
    while (i < n && oldData[oldOffset + i] == newData[newOffset + i])
        ++i;
    return static_cast<int32_t>(i);
}

int32_t BSDiffPatch::Search(std::span<const int32_t> I, std::span<const uint8_t> oldData,
                            std::span<const uint8_t> newData, int32_t newOffset, int32_t start, int32_t end,
                            int32_t& pos) {
    // 64-bit, so that distant start and end do not overflow. An entry is checked where it is read: a
    // start or end outside I fails only if the search comes to read it.
    int64_t lo = start, hi = end;
    while (hi - lo >= 2) {
        int64_t mid = lo + (hi - lo) / 2;
        if (CompareBytes(oldData, Entry(I, mid, mid < 0 ? "start" : "end"), newData, newOffset) < 0)
            lo = mid;
        else
            hi = mid;
    }
    int32_t atStart = Entry(I, lo, "start");
    int32_t atEnd = Entry(I, hi, "end");
    int32_t startLength = MatchLength(oldData, atStart, newData, newOffset);
    int32_t endLength = MatchLength(oldData, atEnd, newData, newOffset);
    if (startLength > endLength) {
        pos = atStart;
        return startLength;
    }
    pos = atEnd;
    return endLength;
}
