#include "base/BzBlockReader.h"

#include "engine/core/Errors.h"

#include <bzlib.h>
#include <gtest/gtest.h>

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

Bytes Bz(const Bytes& plain, int level = 1) {
    unsigned size = static_cast<unsigned>(plain.size() + plain.size() / 100 + 600);
    Bytes out(size);
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                       const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                       static_cast<unsigned>(plain.size()), level, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

// Everything the reader gives, in reads of varying size, and the error it ends with ("" for none).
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
        return {out, e.Kind()};
    }
    return {out, ""};
}

std::pair<Bytes, std::string> Sequential(const Bytes& compressed) {
    MemoryStream s(compressed);
    BzReader r(s);
    return Drain(r);
}

} // namespace

TEST(BzBlockReaderTest, BlocksDecodedAtOnceGiveTheStreamsBytes) {
    Bytes plain = Data(1500000, 1); // several blocks of 100 kB and of 300 kB
    for (int level : {1, 3}) {
        Bytes compressed = Bz(plain, level);
        struct Case {
            int workers;
            size_t budget;
        };
        for (Case c : {Case{4, 8u << 20}, Case{2, 1}, Case{1, 1}}) {
            SCOPED_TRACE(testing::Message()
                         << "level " << level << " workers " << c.workers << " budget " << c.budget);
            MemoryStream s(compressed);
            BzBlockReader r(s, static_cast<int64_t>(compressed.size()), {c.workers, c.budget});
            EXPECT_TRUE(r.Parallel());
            auto [out, error] = Drain(r);
            EXPECT_EQ(error, "");
            EXPECT_TRUE(out == plain);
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
        SCOPED_TRACE(c.name);
        MemoryStream s(c.compressed);
        BzBlockReader r(s, c.length);
        EXPECT_EQ(r.Parallel(), c.parallel);
        auto got = Drain(r);
        auto expected = Sequential(c.compressed);
        EXPECT_EQ(got.second, expected.second);
        EXPECT_TRUE(got.first == expected.first) << got.first.size() << " vs " << expected.first.size();
    }
}
