#include "base/BzBlockReader.h"

#include "BzCrafted.h"
#include "engine/core/Errors.h"
#include "engine/tasks/ThreadPool.h"
#include "support/Bzip2.h"
#include "support/FixtureFiles.h"
#include "support/HeldPoolThreads.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using Bytes = std::vector<uint8_t>;

namespace {

// Random bytes broken by runs of zeros of every length, as in a patch's diff block.
Bytes Data(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size) {
        size_t literal = rng() % 64, zeros = rng() % 40;
        for (size_t i = 0; i < literal; ++i)
            b.push_back(static_cast<uint8_t>(rng() | 1));
        b.insert(b.end(), zeros, 0);
    }
    b.resize(size);
    return b;
}

// Runs of one non-zero byte: bzip2 codes a run in a few bytes, so one block decodes to several MiB.
Bytes Runs(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size)
        b.insert(b.end(), 100 + rng() % 150, static_cast<uint8_t>(1 + rng() % 255));
    b.resize(size);
    return b;
}

// The bytes of a memory stream through the plain stream interface alone, as a file gives them.
class StreamedOnly : public MemoryStream {
public:
    explicit StreamedOnly(Bytes b) : MemoryStream(std::move(b)) {}
    std::optional<std::span<const uint8_t>> InMemory() const override { return std::nullopt; }
};

// Holds every thread of the engine's pool until it goes.
struct BusyPool : HeldPoolThreads {
    BusyPool() : HeldPoolThreads(Workers()) {}
    static int Workers() {
        int workers = 0, io = 0;
        engine::ThreadPool::GetMaxThreads(workers, io);
        return workers;
    }
};

// Everything the reader gives, in reads of varying size, and the error it ends with (kind and text, "" for
// none).
std::pair<Bytes, std::string> Drain(BzInput& in) {
    Bytes out;
    std::mt19937 rng(1);
    try {
        for (;;) {
            size_t want = 1 + rng() % (1u << 21);
            size_t at = out.size();
            out.resize(at + want);
            size_t n = in.Read(out.data() + at, want);
            out.resize(at + n);
            if (n == 0) break;
        }
    } catch (const engine::Exception& e) {
        return {out, std::string(e.Kind()) + ": " + e.what()};
    }
    return {out, ""};
}

// The compressed stream after a few other bytes, the source at its start (as a patch's blocks lie).
std::unique_ptr<MemoryStream> Source(const Bytes& compressed, bool streamed) {
    Bytes bytes = {'x', 'y', 'z'};
    bytes.insert(bytes.end(), compressed.begin(), compressed.end());
    std::unique_ptr<MemoryStream> s;
    if (streamed)
        s = std::make_unique<StreamedOnly>(std::move(bytes));
    else
        s = std::make_unique<MemoryStream>(std::move(bytes));
    s->SetPosition(3);
    return s;
}

std::pair<Bytes, std::string> Sequential(const Bytes& compressed) {
    MemoryStream s(compressed);
    BzReader r(s);
    return Drain(r);
}

} // namespace

TEST(BzBlockReaderTest, BlocksDecodedAtOnceGiveTheStreamsBytes) {
    // Zero runs of every length (held compacted), and runs of one byte that decode to MiBs per block
    // (held as they are, a block pausing at its budget of held bytes).
    struct Input {
        const char* name;
        Bytes plain;
        int level;
    };
    const Input inputs[] = {
        {"zero runs, 100 kB blocks", Data(1500000, 1), 1},
        {"zero runs, 300 kB blocks", Data(1500000, 1), 3},
        {"long runs", Runs(8 << 20, 4), 1},
    };
    struct Case {
        int blocksAtOnce;
        size_t budget;
        bool streamed; // through the stream interface alone, found a window at a time
        size_t scanBytes;
    };
    const Case cases[] = {
        {3, 1u << 20, false, 1u << 20}, {2, 1, false, 1u << 20}, {1, 1, false, 1u << 20},
        {3, 1u << 20, true, 1u << 20},  {2, 1, true, 17},        {3, 1u << 20, true, 1000},
    };
    for (const Input& input : inputs) {
        Bytes compressed = Bz(input.plain, input.level);
        for (Case c : cases) {
            SCOPED_TRACE(testing::Message()
                         << input.name << ", " << c.blocksAtOnce << " at once, budget " << c.budget
                         << (c.streamed ? ", streamed by " : ", in place ") << c.scanBytes);
            auto s = Source(compressed, c.streamed);
            BzBlockReader r(*s, static_cast<int64_t>(compressed.size()),
                            {c.blocksAtOnce, c.budget, c.scanBytes});
            EXPECT_TRUE(r.Parallel());
            auto [out, error] = Drain(r);
            EXPECT_EQ(error, "");
            EXPECT_TRUE(out == input.plain);
            EXPECT_TRUE(r.Parallel()) << "no block may have failed over to the sequential decoder";
        }
    }
}

TEST(BzBlockReaderTest, OtherShapesAreReadAsTheSequentialReaderReadsThem) {
    Bytes plain = Data(1000000, 2);
    Bytes multi = Bz(plain);
    Bytes single = Bz(Data(1000, 3));
    Bytes corrupt = multi;
    corrupt[corrupt.size() * 2 / 3] ^= 0x10; // inside a later block
    Bytes trailing = multi;
    trailing.insert(trailing.end(), single.begin(), single.end()); // a second stream is not read
    struct Case {
        const char* name;
        Bytes compressed;
        int64_t length; // the compressed length handed to the reader
        bool parallel;
    };
    const Case cases[] = {
        {"one block", single, int64_t(single.size()), false},
        {"a corrupt block", corrupt, int64_t(corrupt.size()), true},
        {"a second stream after the first", trailing, int64_t(trailing.size()), true},
        {"declared shorter than the stream", multi, int64_t(multi.size() / 2), false},
        {"declared longer than the stream", multi, int64_t(1) << 40, true},
        {"cut short", Bytes(multi.begin(), multi.begin() + multi.size() / 2), int64_t(multi.size()), false},
        {"not bzip2", Bytes(1000, 7), 1000, false},
    };
    for (const Case& c : cases) {
        auto expected = Sequential(c.compressed);
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (streamed ? ", streamed" : ", in place"));
            auto s = Source(c.compressed, streamed);
            BzBlockReader r(*s, c.length, {3, 1u << 20, 4096});
            EXPECT_EQ(r.Parallel(), c.parallel);
            auto got = Drain(r);
            EXPECT_EQ(got.second, expected.second);
            EXPECT_TRUE(got.first == expected.first) << got.first.size() << " vs " << expected.first.size();
        }
    }
}

// Corrupt or refused: a block that the block decoder refuses (one that libbz2 reads) and a block it finds
// corrupt (its CRC does not match, found after the decoder gave its first chunks) both go to the one
// fallback, libbz2 reading that block alone; the blocks around them stay on the block decoder. A corrupt
// block then fails as the sequential decoder fails, after the same bytes.
TEST(BzBlockReaderTest, CorruptOrRefusedBlocksGoToTheOneFallback) {
    const Bytes a = Data(300000, 7), b = Data(300000, 8), c = Data(400000, 9);
    const bzcraft::Block good1 = bzcraft::BlockOf(Bz(a, 9)), good2 = bzcraft::BlockOf(Bz(b, 9));
    const bzcraft::Block refused = bzcraft::OversubscribedA();
    bzcraft::Block corrupt = bzcraft::BlockOf(Bz(c, 9));
    corrupt.bytes[9] ^= 1; // the last bit of its stored CRC; the stream's CRC follows from the stored ones
    corrupt.crc ^= 1;
    struct Case {
        const char* name;
        std::vector<bzcraft::Block> blocks;
        size_t ours, libbz2;
        bool parallel; // to the end
    };
    const Case cases[] = {
        {"refused", {good1, refused, good2}, 2, 1, true},
        {"corrupt", {good1, good2, corrupt}, 2, 1, false},
        {"refused and corrupt", {good1, refused, good2, corrupt}, 2, 2, false},
    };
    for (const Case& k : cases) {
        const Bytes compressed = bzcraft::Stream(k.blocks, '9');
        const auto expected = Sequential(compressed);
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (streamed ? ", streamed" : ", in place"));
            auto s = Source(compressed, streamed);
            BzBlockReader r(*s, static_cast<int64_t>(compressed.size()));
            auto got = Drain(r);
            EXPECT_EQ(got.second, expected.second);
            EXPECT_TRUE(got.first == expected.first) << got.first.size() << " vs " << expected.first.size();
            EXPECT_EQ(r.Counts().ours, k.ours) << "blocks decoded by the block decoder";
            EXPECT_EQ(r.Counts().libbz2, k.libbz2) << "blocks read by libbz2 alone";
            EXPECT_EQ(r.Parallel(), k.parallel);
        }
    }
    Bytes plain = a;
    plain.push_back('a');
    plain.insert(plain.end(), b.begin(), b.end());
    EXPECT_TRUE(Sequential(bzcraft::Stream({good1, refused, good2}, '9')).first == plain);
    EXPECT_EQ(Sequential(bzcraft::Stream({good1, good2, corrupt}, '9')).second,
              "IOException: The bzip2 data is corrupt.");
}

// Two blocks of the same runs (01 x 259, 02 at level 8), one bit of the first block's tables flipped (the
// stream bit in the name; also the fuzz target's regressions). The first block goes to the fallback;
// libbz2 alone, once given made-up end bits after it, read them as codes where the block's codes run on,
// and gave other bytes, at times many more, before the same error.
TEST(BzBlockReaderTest, CorruptStreamsGiveTheSequentialDecodersBytesAndError) {
    for (int bit : {257, 264, 266, 268, 270, 272, 273, 275}) {
        const std::string name = "two-blocks-bit-" + std::to_string(bit) + ".bz2";
        const Bytes compressed = ReadFixtureFile(FixtureFolder("bzip2") + name);
        const auto expected = Sequential(compressed);
        ASSERT_EQ(expected.second, "IOException: The bzip2 data is corrupt.") << name;
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(name + (streamed ? ", streamed" : ", in place"));
            auto s = Source(compressed, streamed);
            BzBlockReader r(*s, static_cast<int64_t>(compressed.size()), {2, 1u << 20, 64});
            auto got = Drain(r);
            EXPECT_EQ(got.second, expected.second);
            EXPECT_TRUE(got.first == expected.first) << got.first.size() << " vs " << expected.first.size();
        }
    }
}

// The patch reader itself runs on the pool: with every pool thread taken, Read decodes the blocks itself.
TEST(BzBlockReaderTest, ReadDecodesTheBlocksItselfWhileThePoolIsBusy) {
    Bytes plain = Data(1500000, 5);
    Bytes compressed = Bz(plain);
    {
        BusyPool busy;
        MemoryStream s(compressed);
        BzBlockReader r(s, static_cast<int64_t>(compressed.size()));
        EXPECT_TRUE(r.Parallel());
        auto [out, error] = Drain(r);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(out == plain);
    }
    // A reader dropped halfway, with its source, while its work still waits in the pool's queue: that work
    // runs later and must touch neither.
    {
        BusyPool busy;
        auto s = std::make_unique<MemoryStream>(compressed);
        auto r = std::make_unique<BzBlockReader>(*s, static_cast<int64_t>(compressed.size()));
        Bytes part(1000);
        ASSERT_EQ(r->Read(part.data(), part.size()), part.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), plain.begin()));
        r.reset();
        s.reset();
    }
    BusyPool drained; // every pool thread in here: the work queued before has run
}
