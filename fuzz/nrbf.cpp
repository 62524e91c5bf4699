// MS-NRBF reader: any bytes read as the package manifest, a change list or a file collection. A stream
// that reads must write back to a stream that reads again to the same bytes (no state lost on a re-read).
#include "base/BinarySerializer.h"
#include "base/ChangeList.h"
#include "base/FileCollection.h"
#include "base/HybridManifest.h"

#include <cstdlib>

namespace {

template <class T>
void ReadAndRoundTrip(std::span<const uint8_t> bytes) {
    using ChangeList::BinarySerializer;
    auto record = BinarySerializer::ConvertFromBytes<T>(bytes);
    if (!record) return;
    auto written = BinarySerializer::ConvertToBytes(*record);
    if (!written) std::abort();
    auto again = BinarySerializer::ConvertFromBytes<T>(*written);
    if (!again) std::abort();
    if (BinarySerializer::ConvertToBytes(*again) != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    ReadAndRoundTrip<ZorvaHybrid::HybridManifest>(bytes);
    ReadAndRoundTrip<ChangeList::ChangeList>(bytes);
    ReadAndRoundTrip<ChangeList::FileCollection>(bytes);

    // The stream form reads from the current position and leaves the stream after the last record.
    MemoryStream ms(std::vector<uint8_t>(data, data + size));
    if (ChangeList::BinarySerializer::ConvertFromStream<ZorvaHybrid::HybridManifest>(ms) &&
        (!ms.IsClosed()))
        std::abort();
    return 0;
}
