// The patch reader's own bzip2 block decoder against libbz2: any bytes as one block (the first byte
// chooses the level and the padding bits after the block). Whatever the decoder takes, framed as a
// one-block stream with the CRC it computed, libbz2 must read to the same bytes; what it refuses goes to
// libbz2 anyway.
#include "base/BzBlockDecoder.h"
#include "tests/base/BzCrafted.h"

#include <bzlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    const char level = static_cast<char>('1' + (data[0] >> 3) % 9);
    const uint64_t bits = (size - 1) * 8 - (data[0] & 7);
    const uint8_t* block = data + 1;
    // Finding the magic is the caller's business: the decoder reads a block that lacks it, libbz2 not.
    if (std::memcmp(block, "\x31\x41\x59\x26\x53\x59", 6) != 0) return 0;
    BzBlockDecoder decoder(block, size - 1, 0, bits, level);
    constexpr size_t kCap = 8u << 20; // a block can decode to 46 MB; leave those to other inputs
    std::vector<uint8_t> ours;
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        size_t got = 0;
        if (!decoder.Next(chunk.data(), chunk.size(), got)) return 0;
        ours.insert(ours.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
        if (decoder.Ended()) break;
        if (ours.size() > kCap) return 0;
    }
    const uint32_t crc = decoder.Crc();

    bzcraft::BitWriter w;
    for (char c : {'B', 'Z', 'h', level})
        w.Put(static_cast<uint8_t>(c), 8);
    for (uint64_t i = 0; i < bits; ++i) {
        const int bit = (block[i / 8] >> (7 - i % 8)) & 1;
        if (i >= 48 && i < 80)
            w.Put((crc >> (79 - i)) & 1, 1); // the stored CRC: the one computed
        else
            w.Put(static_cast<uint64_t>(bit), 1);
    }
    w.Put(0x17724538, 32);
    w.Put(0x5090, 16);
    w.Put(crc, 32);

    std::vector<uint8_t> theirs(ours.size() + 1);
    unsigned length = static_cast<unsigned>(theirs.size());
    int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(theirs.data()), &length,
                                        reinterpret_cast<char*>(w.bytes.data()), static_cast<unsigned>(w.bytes.size()),
                                        0, 0);
    if (rc != BZ_OK || length != ours.size() || std::memcmp(theirs.data(), ours.data(), ours.size()) != 0)
        std::abort();
    return 0;
}
