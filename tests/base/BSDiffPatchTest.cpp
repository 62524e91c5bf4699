#include "base/BSDiffPatch.h"

#include "engine/core/Errors.h"
#include "support/FixtureFiles.h"
#include "support/XorshiftBytes.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <unistd.h>

using Bytes = std::vector<uint8_t>;

namespace {

const std::string kFixtures = FixtureFolder("bsdiff");

Bytes ReadFixture(const std::string& name) {
    return ReadFixtureFile(kFixtures + name);
}

std::pair<Bytes, Bytes> SmallCase() {
    Bytes old = XorshiftBytes(1, 5000);
    Bytes neu(old.begin(), old.begin() + 1000);
    Bytes ins = XorshiftBytes(2, 300);
    neu.insert(neu.end(), ins.begin(), ins.end());
    neu.insert(neu.end(), old.begin() + 1200, old.begin() + 4000);
    neu.insert(neu.end(), old.begin() + 100, old.begin() + 600);
    neu[50] ^= 0x55;
    neu[2500] = static_cast<uint8_t>(neu[2500] + 3);
    return {old, neu};
}

std::pair<Bytes, Bytes> SparseCase() {
    Bytes old = XorshiftBytes(3, 4 << 20);
    Bytes neu = old;
    Bytes delta = XorshiftBytes(5, neu.size() / 16);
    for (size_t i = 0; i < neu.size(); i += 16)
        neu[i] = static_cast<uint8_t>(neu[i] + 1 + delta[i / 16] % 8);
    return {old, neu};
}

Bytes Bz(const Bytes& plain) {
    unsigned int size = static_cast<unsigned>(plain.size() + plain.size() / 100 + 600);
    Bytes out(size);
    char none = 0;
    char* source = plain.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(plain.data()));
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source,
                                      static_cast<unsigned>(plain.size()), 9, 0, 0);
    EXPECT_EQ(rc, BZ_OK);
    out.resize(size);
    return out;
}

void PutNumber(Bytes& out, int64_t v) {
    uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(m >> (8 * i)));
    if (v < 0) out.back() |= 0x80;
}

// A patch by hand, for the cases the tool never makes.
Bytes MakePatch(const std::vector<std::array<int64_t, 3>>& triples, const Bytes& diff, const Bytes& extra,
                int64_t newSize) {
    Bytes control;
    for (const auto& t : triples)
        for (int64_t v : t)
            PutNumber(control, v);
    Bytes c = Bz(control), d = Bz(diff), e = Bz(extra);
    Bytes p = {'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
    PutNumber(p, static_cast<int64_t>(c.size()));
    PutNumber(p, static_cast<int64_t>(d.size()));
    PutNumber(p, newSize);
    for (const Bytes* b : {&c, &d, &e})
        p.insert(p.end(), b->begin(), b->end());
    return p;
}

// A stream over the patch that counts how often it was opened and can deny reading or seeking.
class PatchStream : public MemoryStream {
public:
    PatchStream(const Bytes& b, bool canRead, bool canSeek)
        : MemoryStream(b), canRead_(canRead), canSeek_(canSeek) {}
    bool CanRead() const override { return canRead_; }
    bool CanSeek() const override { return canSeek_; }

private:
    bool canRead_, canSeek_;
};

struct Opener {
    explicit Opener(Bytes p, bool r = true, bool s = true) : patch(std::move(p)), canRead(r), canSeek(s) {}
    Bytes patch;
    bool canRead;
    bool canSeek;
    int opened = 0;
    BSDiffPatch::PatchOpener Fn() {
        return [this]() -> std::unique_ptr<ByteStream> {
            ++opened;
            return std::make_unique<PatchStream>(patch, canRead, canSeek);
        };
    }
};

Bytes Apply(const Bytes& old, const Bytes& patch,
            BSDiffPatch::DiffDecoding decoding = BSDiffPatch::DiffDecoding::Parallel) {
    MemoryStream in(old), out;
    Opener o{patch};
    BSDiffPatch::Apply(&in, o.Fn(), &out, decoding);
    return out.ToArray();
}

template <class E>
void ExpectThrow(const std::function<void()>& f, const std::string& text, const std::string& param = {}) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const E& e) {
        EXPECT_EQ(e.what(), text);
        if constexpr (std::is_base_of_v<engine::ArgumentException, E>) {
            EXPECT_EQ(e.ParamName(), param);
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error: " << e.what() << ", expected " << text;
    }
}

const char* kEos = "Unable to read beyond the end of the stream.";
const char* kOutOfRange = "Specified argument was out of the range of valid values.";

} // namespace

TEST(BSDiffPatchTest, ToolPatchesTurnOldIntoNew) {
    for (auto [name, data] :
         {std::pair{"small.patch", SmallCase()}, std::pair{"sparse.patch", SparseCase()}}) {
        Bytes patch = ReadFixture(name);
        for (auto decoding : {BSDiffPatch::DiffDecoding::Parallel, BSDiffPatch::DiffDecoding::Sequential})
            EXPECT_TRUE(Apply(data.first, patch, decoding) == data.second)
                << name; // sparse: one 4 MiB diff run
    }
}

TEST(BSDiffPatchTest, HandMadeRuns) {
    // A diff run reaching past the end of the old data writes the rest of the diff bytes unchanged.
    EXPECT_EQ(Apply({1, 2, 3}, MakePatch({{5, 0, 0}}, Bytes(5, 10), {}, 5)), (Bytes{11, 12, 13, 10, 10}));
    // Diff, extra, then a move back; the last triple ends exactly at the new size and the control bytes
    // after it are not read.
    EXPECT_EQ(Apply({1, 2, 3, 4}, MakePatch({{2, 1, -1}, {2, 0, 0}, {99, 99, 99}}, {1, 1, 1, 1}, {7}, 5)),
              (Bytes{2, 3, 7, 3, 4}));
    // Negative counts copy nothing.
    EXPECT_EQ(Apply({1}, MakePatch({{-3, 2, 0}}, {}, {8, 9}, 2)), (Bytes{8, 9}));

    // A run over 1 MiB is added chunk by chunk, as in one pass.
    Bytes old = XorshiftBytes(9, 1500000), diff = XorshiftBytes(10, 2600000);
    Bytes expected = diff;
    for (size_t i = 0; i < old.size(); ++i)
        expected[i] = static_cast<uint8_t>(diff[i] + old[i]);
    EXPECT_TRUE(Apply(old, MakePatch({{2600000, 0, 0}}, diff, {}, 2600000)) == expected);

    // A diff block that would expand far beyond the new size is read only as far as the new size.
    EXPECT_EQ(Apply({}, MakePatch({{1024, 0, 0}}, Bytes(8 << 20, 0), {}, 1024)), Bytes(1024, 0));
}

TEST(BSDiffPatchTest, NewSizeZeroStillOpensAllBlocks) {
    Bytes patch = MakePatch({}, {}, {}, 0);
    patch[31] = 0x80; // the sign bit alone reads as 0
    MemoryStream in(Bytes{1, 2}), out;
    Opener o{patch};
    BSDiffPatch::Apply(&in, o.Fn(), &out);
    EXPECT_EQ(out.Length(), 0);
    EXPECT_EQ(o.opened, 4);
}

TEST(BSDiffPatchTest, Failures) {
    auto [old, neu] = SmallCase();
    Bytes good = ReadFixture("small.patch");

    for (int i = 0; i < 8; ++i) {
        Bytes bad = good;
        bad[i] ^= 0x20;
        MemoryStream in(old), out;
        Opener o{bad};
        ExpectThrow<engine::InvalidOperationException>([&] { BSDiffPatch::Apply(&in, o.Fn(), &out); },
                                                       "Corrupt patch.");
        EXPECT_EQ(o.opened, 1) << "no block stream opened for a wrong magic";
    }

    struct Case {
        const char* name;
        Bytes old;
        Bytes patch;
        std::function<void(const std::function<void()>&)> expect;
    };
    auto corrupt = [](const std::function<void()>& f) {
        ExpectThrow<engine::InvalidOperationException>(f, "Corrupt patch.");
    };
    auto eos = [](const std::function<void()>& f) { ExpectThrow<engine::EndOfStreamException>(f, kEos); };
    auto negate = [&](int offset) {
        Bytes p = good;
        p[offset + 7] |= 0x80;
        return p;
    };
    const Case cases[] = {
        {"negative control length", old, negate(8), corrupt},
        {"negative diff length", old, negate(16), corrupt},
        {"negative new size", old, negate(24), corrupt},
        {"x past the new size", {1}, MakePatch({{3, 0, 0}}, {1, 1, 1}, {}, 2), corrupt},
        {"y past the new size", {1}, MakePatch({{1, 2, 0}}, {1}, {1, 1}, 2), corrupt},
        {"shorter than the header", old, Bytes(good.begin(), good.begin() + 31), eos},
        {"control block ends early", {1}, MakePatch({{1, 0, 0}}, {1, 1}, {}, 2), eos},
        {"diff block ends early", {1}, MakePatch({{3, 0, 0}}, {1}, {}, 3), eos},
        {"huge new size", {1}, MakePatch({{4, 0, 0}}, {1, 2, 3, 4}, {}, int64_t(1) << 62), eos},
        {"extra block cut short",
         {1},
         [] {
             Bytes p = MakePatch({{1, 2, 0}}, {1}, {5, 6}, 3);
             p.resize(p.size() - Bz({5, 6}).size() / 2); // inside the extra block's one block
             return p;
         }(),
         [](auto f) { ExpectThrow<engine::IOException>(f, "the bzip2 data ends before its end marker"); }},
        {"diff block not bzip2",
         {1},
         [] {
             Bytes p = MakePatch({{2, 0, 0}}, {1, 1}, {}, 2);
             p[32 + 14 + 20] ^= 0xFF; // inside the diff block's compressed data
             return p;
         }(),
         [](auto f) { EXPECT_THROW(f(), engine::IOException); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream in(c.old), out;
        Opener o{c.patch};
        c.expect([&] { BSDiffPatch::Apply(&in, o.Fn(), &out); });
    }
}

// Control triples that point outside the old data are refused with the triple (counted from 1) and what
// it does wrong. Positions are 32-bit, as the format's reader keeps them: a move wraps.
TEST(BSDiffPatchTest, HostileTriplesAreNamed) {
    const int64_t k4G = int64_t(1) << 32;
    struct Case {
        const char* name;
        std::vector<std::array<int64_t, 3>> triples;
        int64_t newSize;
        const char* error;
    };
    const Case cases[] = {
        {"a move before the start",
         {{0, 0, -5}, {1, 0, 0}},
         1,
         "the patch's control triple 1 moves the old position to -5, before the start of the old data"},
        {"a later move before the start",
         {{1, 0, 1}, {1, 0, -4}, {1, 0, 0}},
         3,
         "the patch's control triple 2 moves the old position to -1, before the start of the old data"},
        {"a move that wraps below 0",
         {{0, 0, k4G - 1}, {1, 0, 0}},
         1,
         "the patch's control triple 1 moves the old position to -1, before the start of the old data"},
        {"a diff run after a move past the end",
         {{1, 0, 10}, {1, 0, 0}},
         2,
         "the patch's control triple 2 starts its diff run at old position 11, past the end of the old data "
         "(4 bytes)"},
        {"a diff run after a run past the end",
         {{6, 0, 0}, {1, 0, 0}},
         7,
         "the patch's control triple 2 starts its diff run at old position 6, past the end of the old data "
         "(4 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream in(Bytes{1, 2, 3, 4}), out;
        Opener o{MakePatch(c.triples, Bytes(16, 1), {}, c.newSize)};
        ExpectThrow<engine::InvalidOperationException>([&] { BSDiffPatch::Apply(&in, o.Fn(), &out); },
                                                       c.error);
    }

    // Outside the old data but harmless: a move that wraps back into it, a run of no diff bytes past its
    // end, and a move before its start that no triple comes after.
    EXPECT_EQ(Apply({1, 2, 3}, MakePatch({{0, 0, k4G + 1}, {1, 0, 0}}, {1}, {}, 1)), (Bytes{3}));
    EXPECT_EQ(Apply({1, 2, 3}, MakePatch({{1, 0, 10}, {0, 1, 0}}, {1}, {9}, 2)), (Bytes{2, 9}));
    EXPECT_EQ(Apply({1, 2, 3}, MakePatch({{1, 0, -5}}, {1}, {}, 1)), (Bytes{2}));
}

TEST(BSDiffPatchTest, ArgumentErrors) {
    Bytes patch = ReadFixture("small.patch");
    MemoryStream in(SmallCase().first), out;
    Opener o{patch};
    ExpectThrow<engine::ArgumentNullException>([&] { BSDiffPatch::Apply(nullptr, o.Fn(), &out); },
                                               "Value cannot be null.", "input");
    ExpectThrow<engine::ArgumentNullException>([&] { BSDiffPatch::Apply(&in, {}, &out); },
                                               "Value cannot be null.", "openPatchStream");
    ExpectThrow<engine::ArgumentNullException>([&] { BSDiffPatch::Apply(&in, o.Fn(), nullptr); },
                                               "Value cannot be null.", "output");

    Opener unreadable(patch, false, true), unseekable(patch, true, false);
    ExpectThrow<engine::ArgumentException>([&] { BSDiffPatch::Apply(&in, unreadable.Fn(), &out); },
                                           "Patch stream must be readable.", "openPatchStream");
    ExpectThrow<engine::ArgumentException>([&] { BSDiffPatch::Apply(&in, unseekable.Fn(), &out); },
                                           "Patch stream must be seekable.", "openPatchStream");
    // A file stream over a pipe cannot seek either.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]); // a read would end at once rather than wait
    auto overPipe = [&] {
        return std::make_unique<FileStream>(dup(ends[0]), FileStream::Mode::Read, "a pipe");
    };
    ExpectThrow<engine::ArgumentException>([&] { BSDiffPatch::Apply(&in, overPipe, &out); },
                                           "Patch stream must be seekable.", "openPatchStream");
    close(ends[0]);
    EXPECT_EQ(out.Length(), 0);
}

TEST(BSDiffPatchTest, WritesFromTheOutputsPositionAndLeavesStreamsOpen) {
    auto [old, neu] = SmallCase();
    MemoryStream in(old), out(Bytes{9, 9});
    out.SetPosition(2);
    Opener o{ReadFixture("small.patch")};
    BSDiffPatch::Apply(&in, o.Fn(), &out);
    Bytes expected = {9, 9};
    expected.insert(expected.end(), neu.begin(), neu.end());
    EXPECT_TRUE(out.ToArray() == expected);
    EXPECT_FALSE(in.IsClosed());
    EXPECT_FALSE(out.IsClosed());
}

// A growing output takes the declared new size at once, but a declared size far beyond the old data is
// not reserved ahead of the bytes actually written.
TEST(BSDiffPatchTest, ReservesTheDeclaredSizeWithinBounds) {
    // Written in 1 MiB chunks, the output would otherwise grow by doubling past its final size.
    Bytes old = XorshiftBytes(9, 1500000), diff = XorshiftBytes(10, 2600000);
    MemoryStream in(old), out;
    Opener o{MakePatch({{2600000, 0, 0}}, diff, {}, 2600000)};
    BSDiffPatch::Apply(&in, o.Fn(), &out);
    Bytes bytes = out.TakeBytes();
    EXPECT_EQ(bytes.size(), 2600000u);
    EXPECT_EQ(bytes.capacity(), 2600000u);

    MemoryStream tiny(Bytes{1, 2, 3}), grown;
    Opener hostile{MakePatch({{4, 0, 0}}, {1, 2, 3, 4}, {}, int64_t(256) << 20)};
    ExpectThrow<engine::EndOfStreamException>([&] { BSDiffPatch::Apply(&tiny, hostile.Fn(), &grown); }, kEos);
    EXPECT_EQ(grown.ToArray(), (Bytes{2, 4, 6, 4}));
    EXPECT_LE(grown.TakeBytes().capacity(), size_t{2} << 20);
}

TEST(BSDiffPatchTest, Search) {
    // Suffixes of "abcab" in order: ab(3) abcab(0) b(4) bcab(1) cab(2).
    const Bytes old = {'a', 'b', 'c', 'a', 'b'};
    const std::vector<int32_t> I = {3, 0, 4, 1, 2};
    struct Case {
        Bytes text;
        int32_t start, end, length, pos;
    };
    const Case cases[] = {
        {{'a', 'b', 'c', 'x'}, 0, 4, 3, 0},
        {{'c', 'a'}, 0, 4, 2, 2},
        // A suffix that is a prefix of the text ("b") counts as not below it, so the search leaves "bcab".
        {{'b', 'c'}, 0, 4, 1, 4},
        // Equal match lengths at start and end: the end entry.
        {{'a', 'b', 'x'}, 0, 1, 2, 0},
        {{'z'}, 0, 4, 0, 2},
    };
    for (const Case& c : cases) {
        int32_t pos = -1;
        EXPECT_EQ(BSDiffPatch::Search(I, old, c.text, 0, c.start, c.end, pos), c.length);
        EXPECT_EQ(pos, c.pos);
    }

    // Indexes outside the arrays raise instead of reading outside them (the sanitizer build checks the
    // reads). An entry past the old data matches nothing, as the byte loops stop at the shorter end.
    const std::vector<int32_t> negative = {3, -4000, 4, 1, 2};
    const std::vector<int32_t> past = {3, 0, 4, 1, 99};
    struct Bad {
        const char* name;
        const std::vector<int32_t>* I;
        Bytes text;
        int32_t newOffset, start, end;
        const char* param;
    };
    const Bad bad[] = {
        {"end past I", &I, {'z'}, 0, 0, 5, "end"},
        {"start below I", &I, {'a'}, 0, -1, 1, "start"},
        {"far apart", &I, {'a'}, 0, INT32_MIN, INT32_MAX, "start"},
        {"negative entry", &negative, {'a', 'b'}, 0, 0, 1, "I"},
        {"negative new offset", &I, {'a', 'b'}, -1, 0, 4, "newOffset"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        int32_t pos = -1;
        ExpectThrow<engine::ArgumentOutOfRangeException>(
            [&] { BSDiffPatch::Search(*c.I, old, c.text, c.newOffset, c.start, c.end, pos); }, kOutOfRange,
            c.param);
    }
    const Bytes text = {'a', 'b'};
    int32_t pos = -1;
    EXPECT_EQ(BSDiffPatch::Search(past, old, text, 0, 4, 4, pos), 0);
    EXPECT_EQ(pos, 99);
    EXPECT_EQ(BSDiffPatch::Search(I, old, text, 7, 0, 4, pos), 0); // a new offset past newData
}
