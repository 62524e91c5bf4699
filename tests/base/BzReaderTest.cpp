#include "base/BzReader.h"

#include "BzCrafted.h"
#include "engine/core/Errors.h"
#include "support/Bzip2.h"

#include <gtest/gtest.h>

#include <random>

using Bytes = std::vector<uint8_t>;

namespace {

const char* kCut = "the bzip2 data ends before its end marker";

// How many bytes libbz2 decodes from the whole of compressed before it waits for more input, and whether
// it ends the stream or fails instead.
struct Libbz2Outcome {
    size_t decoded = 0;
    int rc = BZ_OK;
};
Libbz2Outcome Libbz2(const Bytes& compressed, size_t capacity) {
    bz_stream bz{};
    EXPECT_EQ(BZ2_bzDecompressInit(&bz, 0, 0), BZ_OK);
    Bytes out(capacity + 1);
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(compressed.data()));
    bz.avail_in = static_cast<unsigned>(compressed.size());
    bz.next_out = reinterpret_cast<char*>(out.data());
    bz.avail_out = static_cast<unsigned>(out.size());
    Libbz2Outcome o;
    for (unsigned before = 0; o.rc == BZ_OK && bz.avail_out != before;) {
        before = bz.avail_out;
        o.rc = BZ2_bzDecompress(&bz);
    }
    o.decoded = out.size() - bz.avail_out;
    BZ2_bzDecompressEnd(&bz);
    return o;
}

// What the reader gives, in reads of size `step`, and the text of the error it ends with.
std::pair<Bytes, std::string> Drain(const Bytes& compressed, size_t step) {
    MemoryStream s(compressed);
    BzReader r(s);
    Bytes out, chunk(step);
    try {
        for (;;) {
            const size_t n = r.Read(chunk.data(), step);
            if (n == 0) break;
            out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        }
    } catch (const engine::IOException& e) {
        // Every read after the error raises it again.
        Bytes more(1);
        EXPECT_THROW(r.Read(more.data(), 1), engine::IOException);
        return {out, e.what()};
    }
    return {out, ""};
}

} // namespace

// A stream cut anywhere before the end of its end marker's CRC fails with the cut's own error, after every
// byte that libbz2 decoded from what is there: the blocks before the cut, and all of the block the cut
// comes after (its bytes are still in libbz2 when the input runs out).
TEST(BzReaderTest, ACutStreamSaysSoAfterTheBytesDecoded) {
    std::mt19937 rng(3);
    Bytes plain(250000);
    for (auto& b : plain)
        b = static_cast<uint8_t>(rng());
    const Bytes whole = Bz(plain, 1); // blocks of 99,981 bytes
    // The end marker's first byte: the one after the last block's last bit (up to 7 bits of padding
    // follow the marker and the stream's CRC).
    size_t marker = 0;
    for (uint64_t pad = 0; pad < 8; ++pad)
        if (bzcraft::Bits(whole, whole.size() * 8 - 80 - pad, 48) == bzcraft::kEndMagic)
            marker = static_cast<size_t>((whole.size() * 8 - 80 - pad + 7) / 8);
    ASSERT_GT(marker, 0u);
    enum class Before { Nothing, TwoBlocks, All };
    struct Cut {
        const char* name;
        size_t at;
        Before decoded;
    };
    const Cut cuts[] = {
        {"no bytes", 0, Before::Nothing},
        {"in the header", 3, Before::Nothing},
        {"after the header", 4, Before::Nothing},
        {"in the first block's magic", 7, Before::Nothing},
        {"in the first block", whole.size() / 4, Before::Nothing},
        {"in the last block", whole.size() - 100, Before::TwoBlocks},
        {"before the end marker", marker, Before::All},
        {"in the end marker", marker + 3, Before::All},
        {"in the stream's CRC", whole.size() - 2, Before::All},
    };
    for (const Cut& c : cuts) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(c.at));
        const Libbz2Outcome theirs = Libbz2(cut, plain.size());
        ASSERT_EQ(theirs.rc, BZ_OK) << c.name;
        ASSERT_EQ(theirs.decoded, c.decoded == Before::Nothing     ? 0
                                  : c.decoded == Before::TwoBlocks ? 2 * 99981
                                                                   : plain.size())
            << c.name;
        for (size_t step : {size_t(1000), size_t(65536), size_t(1) << 20}) {
            SCOPED_TRACE(testing::Message() << c.name << ", reads of " << step);
            auto [out, error] = Drain(cut, step);
            EXPECT_EQ(error, kCut);
            EXPECT_EQ(out.size(), theirs.decoded);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));
        }
    }
}

// A block whose CRC does not match, cut off after it: the corrupt data's error, raised by the read that
// comes to the block's last byte, not a clean end nor the cut's.
TEST(BzReaderTest, ACorruptBlockBeforeACutIsCorrupt) {
    const Bytes a(5000, 'a'), b = {'b', 'c', 'd'};
    bzcraft::Block second = bzcraft::BlockOf(Bz(b));
    second.bytes[9] ^= 1; // the last bit of the stored CRC
    second.crc ^= 1;
    const bzcraft::Block first = bzcraft::BlockOf(Bz(a));
    const Bytes stream = bzcraft::Stream({first, second}, '1');
    const Bytes cut(stream.begin(),
                    stream.begin() + static_cast<long>((32 + first.bits + second.bits + 7) / 8));
    for (size_t step : {size_t(1), size_t(1000), size_t(65536)}) {
        SCOPED_TRACE(testing::Message() << "reads of " << step);
        auto [out, error] = Drain(cut, step);
        EXPECT_EQ(error, "The bzip2 data is corrupt.");
        Bytes plain = a;
        plain.insert(plain.end(), b.begin(), b.end());
        EXPECT_LT(out.size(), plain.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));
    }
}
