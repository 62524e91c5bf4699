#include "base/BzBlockDecoder.h"

#include "BzCrafted.h"
#include "support/Bzip2.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using bzcraft::Bits;

namespace {

// The one block of a one-block stream: it starts at bit 32 and ends at the end marker, which is followed
// by the stream's CRC and at most 7 bits of padding.
struct Block {
    Bytes stream;
    uint64_t bits = 0;
    uint32_t crc = 0;
};

Block OneBlock(const Bytes& plain, int level) {
    Block b{Bz(plain, level)};
    for (uint64_t pad = 0; pad < 8; ++pad) {
        uint64_t end = b.stream.size() * 8 - 80 - pad;
        if (Bits(b.stream, end, 48) == 0x177245385090) {
            b.bits = end - 32;
            break;
        }
    }
    EXPECT_NE(b.bits, 0u);
    b.crc = static_cast<uint32_t>(Bits(b.stream, 32 + 48, 32));
    return b;
}

struct Result {
    bool accepted = false;
    Bytes bytes;
    uint32_t crc = 0;
};

Result Decode(const Bytes& stream, size_t size, uint64_t bits, char level, size_t chunk) {
    BzBlockDecoder d(stream.data() + 4, size - 4, 0, bits, level);
    Result r;
    Bytes buffer(chunk);
    for (size_t calls = 0; calls < (64u << 20) / chunk + 2; ++calls) {
        size_t got = 0;
        if (!d.Next(buffer.data(), buffer.size(), got)) return r;
        r.bytes.insert(r.bytes.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (d.Ended()) {
            r.accepted = true;
            r.crc = d.Crc();
            return r;
        }
    }
    ADD_FAILURE() << "the block never ended";
    return r;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes RunsAroundTheCount() {
    // Runs of 1 to 6 (the count follows the fourth equal byte) and around 4 + 255, the longest a count
    // makes, of zeros and of another byte.
    Bytes b;
    for (size_t length : {1, 2, 3, 4, 5, 6, 8, 258, 259, 260, 263, 518, 519, 1000, 5000})
        for (uint8_t v : {uint8_t(0), uint8_t(0xAB)}) {
            b.insert(b.end(), length, v);
            b.push_back('|');
        }
    return b;
}

Bytes Random(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

Bytes Repeat(const Bytes& unit, size_t times) {
    Bytes b;
    for (size_t i = 0; i < times; ++i)
        b.insert(b.end(), unit.begin(), unit.end());
    return b;
}

// What libbz2 reads from a whole stream; nothing when it refuses it.
std::optional<Bytes> Libbz2(const Bytes& stream, size_t capacity) {
    Bytes out(capacity);
    unsigned size = static_cast<unsigned>(capacity);
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                   const_cast<char*>(reinterpret_cast<const char*>(stream.data())),
                                   static_cast<unsigned>(stream.size()), 0, 0) != BZ_OK)
        return std::nullopt;
    out.resize(size);
    return out;
}

// Random bytes broken by zero runs of random length, as in a patch's diff data.
Bytes DiffLike(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size) {
        b.insert(b.end(), rng() % 2000, 0);
        for (size_t i = rng() % 8; i > 0; --i)
            b.push_back(static_cast<uint8_t>(rng()));
    }
    b.resize(size);
    return b;
}

} // namespace

TEST(BzBlockDecoderTest, GivesTheBytesAndCrcOfTheEncodersBlocks) {
    Bytes everyValue;
    for (int k = 0; k < 40; ++k)
        for (int v = 0; v < 256; ++v)
            everyValue.push_back(static_cast<uint8_t>(v * 7 + k));
    struct Case {
        const char* name;
        Bytes plain;
        int level;
    };
    const Case cases[] = {
        {"one byte", Text("q"), 9},
        {"two bytes, fewer rows than walks", Text("ab"), 9},
        {"ends in four equal bytes", Text("abcdxxxx"), 9},
        {"one byte value only", Bytes(100000, 0), 1},
        {"every byte value", everyValue, 9},
        {"runs around the count", RunsAroundTheCount(), 9},
        {"random, a full 100 kB block", Random(99000, 1), 1},
        {"diff-like", DiffLike(3 << 20, 2), 9},
        {"random, a full 900 kB block", Random(899000, 5), 9},
        {"6 MB of zeros: long run lengths", Bytes(6 << 20, 0), 2},
        // A block that repeats a shorter sequence has one inverse-BWT cycle per repetition.
        {"zero runs of whole counts: a cycle of 5 rows per run", Bytes(255 * 1000, 0), 1},
        {"a text repeated", Repeat(Text("xyz"), 3000), 9},
        {"random 50 kB four times: cycles longer than a walk's page", Repeat(Random(50000, 6), 4), 9},
    };
    for (const Case& c : cases) {
        Block block = OneBlock(c.plain, c.level);
        for (size_t chunk : {size_t(1), size_t(3), size_t(4096), size_t(256) << 10}) {
            if (chunk < 4096 && c.plain.size() > 200000) continue;
            SCOPED_TRACE(testing::Message() << c.name << ", chunks of " << chunk);
            Result r = Decode(block.stream, block.stream.size(), block.bits, static_cast<char>('0' + c.level),
                              chunk);
            ASSERT_TRUE(r.accepted);
            EXPECT_TRUE(r.bytes == c.plain) << r.bytes.size() << " bytes for " << c.plain.size();
            EXPECT_EQ(r.crc, block.crc);
        }
    }
}

// What it refuses goes to libbz2, so a refusal is always safe; taking a block that it reads otherwise than
// libbz2 is not. Hostile blocks must end in a refusal or a CRC that does not match, never out of bounds.
TEST(BzBlockDecoderTest, RefusesWhatItCannotReadAsLibbz2Does) {
    const Bytes plain = DiffLike(400000, 3);
    const Block block = OneBlock(plain, 9);
    auto decode = [&](const Bytes& stream, size_t size, uint64_t bits, char level) {
        return Decode(stream, size, bits, level, 1 << 16);
    };
    ASSERT_TRUE(decode(block.stream, block.stream.size(), block.bits, '9').accepted);

    Bytes randomised = block.stream;
    randomised[14] |= 0x80; // the bit after the magic and the CRC
    Bytes noSymbols = block.stream;
    noSymbols[17] &= 0x80; // the 16 bits of the used-bytes map: nothing in use
    noSymbols[18] = 0;
    noSymbols[19] &= 0x7F;
    const Block large = OneBlock(Random(150000, 4), 9);
    // Found by the fuzz target: a block whose bytes end in four equal ones with no count after them, which
    // libbz2 refuses (the encoder always writes the count).
    const Bytes noCount = [] {
        Bytes b = {
            'B',  'Z',  'h',  '9',  0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0xb1, 0x3a, 0x22, 0xf8, 0x00,
            0x03, 0x9c, 0x91, 0x80, 0x40, 0x00, 0x3f, 0xff, 0xff, 0xf0, 0x30, 0x00, 0xb8, 0x0a, 0x68,
            0xd0, 0x06, 0x80, 0x00, 0x29, 0xa3, 0x40, 0x1a, 0x00, 0x00, 0x29, 0x54, 0x9a, 0x9a, 0x69,
            0x80, 0x4c, 0x68, 0xda, 0x8e, 0x28, 0xb0, 0x8b, 0x09, 0x00, 0x22, 0xde, 0x8b, 0x44, 0x59,
            0x22, 0xd1, 0x17, 0x34, 0x5f, 0xe8, 0xb7, 0xa2, 0xec, 0x8b, 0x24, 0x5d, 0x88, 0xb5, 0x3d,
            0xb1, 0x17, 0x94, 0x5e, 0x91, 0x61, 0x16, 0x11, 0x74, 0x52, 0x3e, 0x22, 0xf8, 0x8b, 0xe8,
        };
        return b;
    }();
    struct Refusal {
        const char* name;
        Bytes stream;
        size_t size;
        uint64_t bits;
        char level;
    };
    const Refusal refusals[] = {
        {"randomised", randomised, randomised.size(), block.bits, '9'},
        {"a bit short of its end", block.stream, block.stream.size(), block.bits - 1, '9'},
        {"a bit beyond its end", block.stream, block.stream.size(), block.bits + 1, '9'},
        {"bytes cut off", block.stream, block.stream.size() / 2, block.bits, '9'},
        {"more symbols than its level allows", large.stream, large.stream.size(), large.bits, '1'},
        {"no bytes in use", noSymbols, noSymbols.size(), block.bits, '9'},
        {"not a level", block.stream, block.stream.size(), block.bits, '0'},
        {"four equal bytes at its end, no count", noCount, noCount.size(), (noCount.size() - 4) * 8 - 3, '9'},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(decode(r.stream, r.size, r.bits, r.level).accepted);
    }

    // Bytes changed anywhere after the header: refused, or read with a CRC that is not the block's.
    std::mt19937 rng(9);
    for (int i = 0; i < 200; ++i) {
        Bytes corrupt = block.stream;
        size_t at = 10 + rng() % (corrupt.size() - 10);
        corrupt[at] ^= static_cast<uint8_t>(1 + rng() % 255);
        Result r = decode(corrupt, corrupt.size(), block.bits, '9');
        if (r.accepted && r.crc == block.crc) {
            EXPECT_TRUE(r.bytes == plain) << "byte " << at;
        }
    }
}

// Blocks that the encoder does not write but libbz2 reads: taken, and read as libbz2 reads them. And runs
// past the level's block, which libbz2 refuses: refused before a symbol goes past the table.
TEST(BzBlockDecoderTest, TakesWhatLibbz2TakesAndBoundsEveryRun) {
    namespace bz = bzcraft;
    const Bytes text = Text("a block of few symbols, a block of few symbols: bbbbbbbb and more");
    const bz::Symbols symbols = bz::SymbolsOf(text);
    const uint32_t crc = bz::Crc(bz::Expand(text));
    int inUse = 0;
    for (bool u : symbols.used)
        inUse += u;
    const std::vector<uint8_t> incomplete(static_cast<size_t>(inUse + 2), 6); // 2^6 codes, fewer symbols
    // A run of the front byte of n rows, after `before` other rows.
    auto run = [](uint64_t n, bool before) {
        bz::Symbols s;
        s.used['a'] = s.used['b'] = true;
        if (before) s.symbols.push_back(2); // 'b', then the run is of 'b'
        bz::PutRun(s.symbols, n);
        return s;
    };
    Bytes maxRun(100000, 'a');
    struct Case {
        const char* name;
        bz::Block block;
        char level;
        bool accepted; // by libbz2, and so by the block decoder
    };
    const Case cases[] = {
        {"a complete code (as the encoder writes)", bz::Write(symbols, {{}, 0, crc}), '9', true},
        {"an incomplete code", bz::Write(symbols, {incomplete, 0, crc}), '9', true},
        {"20,000 selectors, more than a block uses", bz::Write(symbols, {{}, 20000, crc}), '9', true},
        {"32,767 selectors", bz::Write(symbols, {{}, 32767, crc}), '9', true},
        {"a run of the level's whole block",
         bz::Write(run(100000, false), {{}, 0, bz::Crc(bz::Expand(maxRun))}), '1', true},
        {"a run one past the level's block", bz::Write(run(100001, false), {}), '1', false},
        {"a run past the block after another row", bz::Write(run(100000, true), {}), '1', false},
        {"a run of 4 million rows", bz::Write(run(4000000, false), {}), '1', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = bz::Stream({c.block}, c.level);
        const auto theirs = Libbz2(stream, 4u << 20);
        ASSERT_EQ(theirs.has_value(), c.accepted) << "the case is not what libbz2 makes of it";
        Result r = Decode(stream, stream.size(), c.block.bits, c.level, 1 << 16);
        EXPECT_EQ(r.accepted, c.accepted);
        if (!c.accepted) continue;
        EXPECT_TRUE(r.bytes == *theirs) << r.bytes.size() << " bytes for " << theirs->size();
        EXPECT_EQ(r.crc, c.block.crc);
    }
    // Beyond what is cheap to read as libbz2 does: refused, and left to libbz2 (which reads it).
    const bz::Block over = bz::OversubscribedA();
    const Bytes stream = bz::Stream({over}, '9');
    EXPECT_TRUE(Libbz2(stream, 16) == Bytes{'a'});
    EXPECT_FALSE(Decode(stream, stream.size(), over.bits, '9', 16).accepted);
}
