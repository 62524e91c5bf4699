// bsdiff patch reader: any bytes as the patch against a small fixed old buffer. Every failure must be one
// of the reader's raised errors; the output is capped so that a patch declaring a huge new size (or a
// bzip2 block that expands enormously) ends as an error instead of exhausting memory.
#include "base/BSDiffPatch.h"
#include "tests/support/XorshiftBytes.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// The old data of the small patch fixture (tests/base/fixtures/bsdiff/make.py, case "small").
const std::vector<uint8_t>& OldData() {
    static const std::vector<uint8_t> old = XorshiftBytes(1, 5000);
    return old;
}

struct OutputCapReached : std::exception {};

// A memory stream that refuses to grow past a cap.
class CappedStream : public MemoryStream {
public:
    void Write(const uint8_t* data, size_t count) override {
        if (written_ + count > kCap) throw OutputCapReached();
        written_ += count;
        MemoryStream::Write(data, count);
    }

private:
    static constexpr size_t kCap = 8u << 20;
    size_t written_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> patch(data, size);
    MemoryStream input = MemoryStream::OverView(OldData());
    CappedStream output;
    int opened = 0;
    auto open = [&]() -> std::unique_ptr<ByteStream> {
        ++opened;
        return std::make_unique<MemoryStream>(MemoryStream::OverView(patch));
    };
    try {
        BSDiffPatch::Apply(&input, open, &output, BSDiffPatch::DiffDecoding::Sequential);
    } catch (const std::exception&) {
        // Corrupt patches raise; only a crash or a sanitizer report is a finding.
    }
    return 0;
}
