// The bzip2 block splitter of the patch reader: any bytes read as one bzip2 stream by the block-parallel
// reader (in place, and through the stream interface alone as over a file) and by the sequential one must
// give the same bytes and, when it fails, the same error.
#include "base/BzBlockReader.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace {

struct Outcome {
    std::vector<uint8_t> bytes;
    std::string error; // type and text of the error that ended the read; empty when none
};

// Reads up to a cap, so that a stream that expands enormously ends in time.
Outcome ReadAll(BzInput& reader) {
    constexpr size_t kCap = 16u << 20;
    Outcome out;
    std::vector<uint8_t> chunk(1 << 16);
    try {
        while (out.bytes.size() < kCap) {
            const size_t n = reader.Read(chunk.data(), chunk.size());
            if (n == 0) break;
            out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        }
    } catch (const std::exception& e) {
        out.error = std::string(typeid(e).name()) + ": " + e.what();
    }
    if (out.bytes.size() > kCap) out.bytes.resize(kCap);
    return out;
}

// A memory stream seen as any other stream: the reader copies the blocks out a window at a time.
class StreamedOnly : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    std::optional<std::span<const uint8_t>> InMemory() const override { return std::nullopt; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    MemoryStream a = MemoryStream::OverView(bytes);
    MemoryStream b = MemoryStream::OverView(bytes);
    StreamedOnly c(std::vector<uint8_t>(data, data + size));
    Outcome sequential, inPlace, streamed;
    {
        BzReader reader(a);
        sequential = ReadAll(reader);
    }
    {
        BzBlockReader reader(b, static_cast<int64_t>(size), BzBlockReader::Options{2, 1u << 20});
        inPlace = ReadAll(reader);
    }
    {
        // Small windows, so that magics fall across their edges.
        BzBlockReader reader(c, static_cast<int64_t>(size), BzBlockReader::Options{2, 1u << 16, 100});
        streamed = ReadAll(reader);
    }
    for (const Outcome* o : {&inPlace, &streamed})
        if (sequential.bytes != o->bytes || sequential.error != o->error) std::abort();
    return 0;
}
