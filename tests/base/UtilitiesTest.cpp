// JsonHelper, Traversals, Utils, the verified copy and read, the file-lock probe and composite formatting.
#include "BaseTestFolder.h"
#include "base/CompositeFormat.h"
#include "base/HybridDefines.h"
#include "base/JsonHelper.h"
#include "base/MD5Helper.h"
#include "base/Traversals.h"
#include "base/Util.h"
#include "base/Utils.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

using ZorvaHot::Utils;

namespace {
// The macro writes both JSON conversions inside the struct, so lists of Row can be parsed and
// printed. Reading needs both keys: one that is missing raises instead of keeping the default.
struct Row {
    std::string key;
    int n = 0;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Row, key, n)
};
} // namespace

TEST(JsonHelperTest, ArraysOfArraysByScanning) {
    using Rows = std::vector<std::vector<std::string>>;
    // The text is a list of rows, and each inner array becomes one vector; the next case shows
    // that an empty inner array still counts as a row.
    EXPECT_EQ(JsonHelper::GetJsonArrays<std::string>(R"([["k1","v1"],["k2","v2"]])"),
              (Rows{{"k1", "v1"}, {"k2", "v2"}}));
    EXPECT_EQ(JsonHelper::GetJsonArrays<std::string>(R"([ ["a"] , [] ])"), (Rows{{"a"}, {}}));
    // One bad spot drops the whole result: in the fourth text the row k1, v1 is complete before
    // the break, yet nothing comes back. A caller therefore cannot tell "[]" from malformed text
    // by the result.
    for (const char* bad : {"[]", "", "[", R"([["k1","v1"],["k2")", R"([["a"],[1]])", "not json"})
        EXPECT_TRUE(JsonHelper::GetJsonArrays<std::string>(bad).empty()) << bad;
}

TEST(JsonHelperTest, BareArraysThroughTheWrapper) {
    EXPECT_EQ(JsonHelper::GetJsonArray<int>("[1,2,3]"), (std::vector<int>{1, 2, 3}));
    auto rows = JsonHelper::GetJsonArray<Row>(R"([{"key":"a","n":1}])");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "a");
    // Text that breaks off and an element of the wrong type both surface as the engine's
    // FormatException, so callers need not catch the JSON library's own exceptions.
    EXPECT_THROW(JsonHelper::GetJsonArray<int>("[1,"), engine::FormatException);
    EXPECT_THROW(JsonHelper::GetJsonArray<int>(R"(["x"])"), engine::FormatException);
    // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(JsonHelper::GetJsonArray<int>("[2.9, -2.9]"), (std::vector<int>{2, -2}));
    EXPECT_THROW(JsonHelper::GetJsonArray<int>("[2e118]"), engine::FormatException); // no undefined cast
    EXPECT_EQ(JsonHelper::ToJsonArray(std::vector<Row>{{"a", 1}, {"b", 2}}),
              R"([{"key":"a","n":1},{"key":"b","n":2}])");
    EXPECT_EQ(JsonHelper::ToJsonArray(std::vector<Row>{}), "[]");
}

TEST(TraversalsTest, WalksForwardOverGrowthAndBackwardOverTheStart) {
    std::vector<int> list{10, 20, 30};
    std::vector<int> indices;
    // An action with two parameters gets the index first and then the element; the one with a
    // single parameter further down gets the element alone.
    Traversals::Traversal(
        list, [&](int i, int) { indices.push_back(i); }, /*reverse=*/true);
    EXPECT_EQ(indices, (std::vector<int>{2, 1, 0}));

    std::vector<int> seen;
    // The lambda takes the element by value because push_back may move the list's storage. Only
    // the value 10 appends, so the walk over the growing list still ends.
    Traversals::Traversal(list, [&](int v) {
        seen.push_back(v);
        if (v == 10) list.push_back(40); // visited too, going forward
    });
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40}));
    Traversals::Traversal(list, std::function<void(int)>{}); // a missing action does nothing

    std::map<std::string, int> dict{{"a", 1}, {"b", 2}, {"c", 3}};
    std::string order;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The comparator compares y with x, so the larger key sorts first: for "a" and "b" it is
    // positive, which puts "a" after "b". That gives c, b, a instead of the map's own order.
    Traversals::Traversal(
        dict, [&](const std::string& k, int) { order += k; },
        [](const std::string& x, const std::string& y) { return y.compare(x); }, false);
#pragma GCC diagnostic pop
    EXPECT_EQ(order, "cba");

    // Going in reverse the count is read once: a step past the end of a list that the action shrank raises.
    std::vector<int> shrinking{1, 2, 3};
    std::vector<int> before;
    EXPECT_THROW(Traversals::Traversal(
                     shrinking, [&](int v) { before.push_back(v), shrinking.clear(); }, true),
                 engine::ArgumentOutOfRangeException);
    // Index 2 was visited and gave 3; the action then emptied the list, so the step to index 1
    // raised before the action ran again.
    EXPECT_EQ(before, std::vector<int>{3});
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The first call erases "b" while the walk is still under way, and that is raised to the
    // caller instead of being passed over. The empty comparator is no error in itself.
    EXPECT_THROW(Traversals::Traversal(
                     dict, [&](const std::string&, int) { dict.erase("b"); }, {}, false),
                 engine::ArgumentException);
#pragma GCC diagnostic pop

    std::vector<int> got;
    // Invoke works both ways: several actions on one value, where the empty action is skipped, and
    // one action on several values in their order.
    Traversals::Invoke(std::vector<std::function<void(int)>>{[&](int v) { got.push_back(v); }, {}}, 5);
    Traversals::Invoke(std::function<void(int)>([&](int v) { got.push_back(v); }), std::vector<int>{6, 7});
    EXPECT_EQ(got, (std::vector<int>{5, 6, 7}));
}

TEST(UtilsTest, VersionComparison) {
    // Segments compare as numbers, so 1.10 is above 1.9. Only the segments both sides have are
    // compared: 1.2 and 1.2.1 are each "larger or equal" to the other. If either side is not a
    // version the answer is false, while blanks and a plus sign around a number are accepted.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"1.10", "1.9", true},    {"1.9", "1.10", false}, {"1.2", "1.2.1", true}, {"1.2.1", "1.2", true},
        {"2.0.0", "2.0.0", true}, {"1.x", "1.0", false},  {"1.0", "", false},     {" 1 . +2", "1.2", true},
    };
    for (auto& [a, b, result] : cases)
        EXPECT_EQ(Utils::IsLargerOrEqual(a, b), result) << a << " vs " << b;
    EXPECT_EQ(Utils::GetVersionSegments("3.-1.7"), (std::vector<int32_t>{3, -1, 7}));
    EXPECT_FALSE(Utils::IsVersion(""));
    EXPECT_FALSE(Utils::IsVersion("1..2"));
    // Each segment has to fit 32 bits signed; 99999999999 is above 2147483647, so the text is
    // refused rather than wrapped.
    EXPECT_FALSE(Utils::IsVersion("1.99999999999"));
}

TEST(UtilsTest, FetchSwapAndCompare) {
    std::vector<std::any> params{std::string("s"), 5, std::any()};
    EXPECT_EQ(Utils::Fetch<std::string>(params, 0, "d"), "s");
    EXPECT_EQ(Utils::Fetch<int>(params, 3, 9), 9); // the index equal to the length
    // The empty std::any lies inside the list, so the result is int's zero value and not the
    // default 9, which index 3 gave above.
    EXPECT_EQ(Utils::Fetch<int>(params, 2, 9), 0); // a missing element
    EXPECT_THROW(Utils::Fetch<int>(params, 0, 1), engine::InvalidCastException);
    std::vector<int> v{1, 2, 3};
    Utils::Swap(v, 0, 2);
    EXPECT_EQ(v, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(Utils::IsSame({1, 2}, {1, 2}));
    EXPECT_FALSE(Utils::IsSame({1, 2}, {1, 3}));
    EXPECT_FALSE(Utils::IsSame({1}, {1, 1}));
}

TEST(UtilsTest, CopyFileGivesOneOrMinusTwelveWithALogLine) {
    BaseTestFolder f;
    ScratchFolder::Write(f.Data("a"), {1, 2, 3});
    // The target starts out longer than the source, so a copy that failed to cut it would leave
    // two of the 9s at the end.
    ScratchFolder::Write(f.Data("b"), {9, 9, 9, 9, 9});
    EXPECT_EQ(Utils::CopyFile(f.Data("a"), f.Data("b")), 1);
    EXPECT_EQ(ScratchFolder::Read(f.Data("b")), (std::vector<uint8_t>{1, 2, 3}));

    Logger::SetDebug(true);
    engine::LogCapture log;
    // A failed copy is told by its return value and one log entry, not by an exception. The
    // entries are counted before SaveByteArray below, which does raise.
    EXPECT_EQ(Utils::CopyFile(f.Data("missing"), f.Data("c")), -12);
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_THROW(Utils::SaveByteArray({1}, f.Data("no/folder/x")), engine::IOException);
}

TEST(UtilTest, VerifiedCopyAndRead) {
    BaseTestFolder f;
    std::vector<uint8_t> bytes(100000, 7);
    ScratchFolder::Write(f.Data("src"), bytes);
    ZorvaBuild::Util::SafeCopyFile(f.Data("src"), f.Data("dst"), 1);
    EXPECT_EQ(ScratchFolder::Read(f.Data("dst")), bytes);
    EXPECT_EQ(ZorvaBuild::Util::SafeReadBytes(f.Data("src"), 0), bytes);
    EXPECT_THROW(ZorvaBuild::Util::SafeCopyFile(f.Data("missing"), f.Data("dst"), 0), engine::IOException);
    EXPECT_THROW(ZorvaBuild::Util::SafeReadBytes(f.Data("missing"), 0), engine::FileNotFoundException);

    // Attempts until the two digests agree: maxRetryCount + 2 of them, the last failure raised.
    struct Case {
        int maxRetryCount;
        int wrongDigests; // attempts that see a digest that disagrees; -1: every attempt
        // How often the source is digested in all, whether the call succeeds or raises.
        int attempts;
    };
    // With maxRetryCount 0 there is still a second attempt, so {0, 1, 2} succeeds. INT_MAX + 2
    // does not fit an int: the last case needs a limit that does not overflow, and it ends at the
    // third attempt, the first to see the real digest.
    const Case cases[] = {{0, -1, 2}, {1, -1, 3}, {4, -1, 6}, {0, 1, 2}, {3, 1, 2}, {INT_MAX, 2, 3}};
    const std::string src = f.Data("src"), dst = f.Data("dst");
    // The real digest is taken before the hook below is installed.
    const std::string real = MD5Helper::File2MD5(src), wrong(32, '0');
    // The hook refers to locals of the loop and of this test. The destructor takes it out on each
    // way out of the test, an exception included, so no later test calls it with dangling
    // references.
    struct Restore {
        ~Restore() { ZorvaBuild::Util::SetFileMD5ForTests({}); }
    } restore;
    for (const Case& c : cases)
        for (bool copy : {true, false}) {
            int attempts = 0;
            // Only digests of the source are counted and falsified; the copy's is the true one.
            // Each attempt asks for the source's digest once, so the counter equals the number of
            // attempts.
            ZorvaBuild::Util::SetFileMD5ForTests([&](const std::string& file) {
                if (file != src) return MD5Helper::File2MD5(file);
                ++attempts;
                // Traced for {3, 1, 2}: attempt 1 gets the wrong digest, attempt 2 the real one,
                // and the call stops there though 5 attempts were allowed.
                return c.wrongDigests < 0 || attempts <= c.wrongDigests ? wrong : real;
            });
            std::string name =
                std::string(copy ? "copy" : "read") + " with " + std::to_string(c.maxRetryCount);
            try {
                if (copy)
                    ZorvaBuild::Util::SafeCopyFile(src, dst, c.maxRetryCount);
                else
                    EXPECT_EQ(ZorvaBuild::Util::SafeReadBytes(src, c.maxRetryCount), bytes) << name;
                // Getting here means nothing was raised, which is right only for cases whose
                // digests come to agree; the catch below checks the opposite.
                EXPECT_GE(c.wrongDigests, 0) << name << ": succeeded";
            } catch (const engine::IOException& e) {
                EXPECT_LT(c.wrongDigests, 0) << name << ": " << e.what();
                // The source file's digest comes first in the message, then that of the copy or of
                // the bytes read.
                EXPECT_EQ(e.what(),
                          copy ? "Failed to copy file " + src + " to " + dst + ", md5: " + wrong + " vs " +
                                     real
                               : "Failed to read bytes from " + src + ", md5: " + wrong + " vs " + real);
            }
            EXPECT_EQ(attempts, c.attempts) << name;
        }

    std::unique_ptr<int> owned = std::make_unique<int>(1);
    bool pre = false;
    // The callback's exception does not escape, and the pointer is emptied all the same.
    ZorvaBuild::Util::SafeDispose(owned, [&] {
        pre = true;
        throw std::runtime_error("swallowed");
    });
    EXPECT_TRUE(pre);
    EXPECT_FALSE(owned);
}

TEST(HybridDefinesTest, AFileOpenElsewhereOrAFolderIsOccupied) {
    using ZorvaHybrid::HybridDefines;
    ScratchFolder dir;
    EXPECT_FALSE(HybridDefines::IsFileOccupied(dir / "missing"));
    EXPECT_TRUE(HybridDefines::IsFileOccupied(dir.Path().string()));
    ScratchFolder::Write(dir / "f", {1});
    EXPECT_FALSE(HybridDefines::IsFileOccupied(dir / "f"));
    // Even a descriptor that only reads, held by this same process, makes the file occupied. The
    // check after the close shows that the verdict does not linger.
    for (int flags : {O_WRONLY, O_RDONLY}) {
        int fd = ::open((dir / "f").c_str(), flags);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(HybridDefines::IsFileOccupied(dir / "f")) << flags;
        ::close(fd);
        EXPECT_FALSE(HybridDefines::IsFileOccupied(dir / "f")) << flags;
    }
    int fd = ::open((dir / "f").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(HybridDefines::IsFileOccupied(dir / "f"));
    ::close(fd);
}

// Where no lease can be had (a file of another user, without the right to leases) only an exclusive lock
// held elsewhere shows, through the lock probe. Root always gets a lease, so the probe runs in a forked
// child that has dropped to the user "nobody", on a file of root that this process holds open.
TEST(HybridDefinesTest, WithoutALeaseAFileLockedElsewhereIsOccupied) {
    using ZorvaHybrid::HybridDefines;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to drop to another user";
    ScratchFolder dir;
    ScratchFolder::Write(dir / "f", {1});
    // As "nobody" the child has only the permission bits for others: 0755 lets it into the folder
    // and 0644 lets it read the file.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(dir / "f", std::filesystem::perms(0644));
    const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // 1: occupied, 0: free, others: the child could not become "nobody" or lease the file after all.
    auto probe = [&] {
        // The forked child inherits a descriptor for the same open file, so closing its copy
        // leaves the parent's lock in place.
        return ChildProcess::RunForked([&] {
            ::close(fd); // the lock stays this process's
            // Groups go first and the user last: once setuid has given up root, the process may no
            // longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
            const int own = ::open((dir / "f").c_str(), O_RDONLY);
            // A lease needs the file's owner or a special right. If the child got one, the lock
            // probe would not be what is tested, so that ends with its own code.
            if (own < 0 || ::fcntl(own, F_SETLEASE, F_RDLCK) == 0) return 3;
            ::close(own);
            return HybridDefines::IsFileOccupied(dir / "f") ? 1 : 0;
        });
    };
    EXPECT_EQ(probe(), 0); // open here, but not locked
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(probe(), 1);
    // The file stays open while the lock goes, so the last probe shows that the answer follows the
    // lock alone.
    ASSERT_EQ(::flock(fd, LOCK_UN), 0);
    EXPECT_EQ(probe(), 0);
    ::close(fd);
}

TEST(CompositeFormatTest, ItemsAlignmentAndEscapes) {
    EXPECT_EQ(CompositeFormat("{0};{1}", {"key", "42"}), "key;42");
    // A positive width pads on the left and a negative one on the right, so "ab" in 4 columns
    // becomes "  ab" or "ab  ".
    EXPECT_EQ(CompositeFormat("[{0,4}|{0,-4}|{1:X8}]", {"ab", "c"}),
              "[  ab|ab  |c]"); // a text ignores its format
    EXPECT_EQ(CompositeFormat("{{0}} {0}", {"x"}), "{0} x");
    // There is one argument, so {1} is out of range; the others are a lone brace, an index that is
    // no number and a comma without a width.
    for (const char* bad : {"{1}", "{", "}", "{a}", "{0,}"})
        EXPECT_THROW(CompositeFormat(bad, {"x"}), engine::FormatException) << bad;
}

// Integers keep the width of their type: -2 as int16_t prints FFFE, -1 as int prints FFFFFFFF. The
// digits in D and X are a minimum and are filled with zeros after the sign, as in -007. INT64_MIN
// is included because its magnitude does not fit int64_t, so plain negation would overflow.
TEST(CompositeFormatTest, NumbersTakeTheirItemsFormat) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A negative number that rounds to
    // zero loses its sign, as -0.001 does under F2, and 999.995 under N2 carries into a new group.
    // Without a format a double shows up to 15 significant digits and turns to exponent form at
    // 1E+15 and at 1E-05.
    const std::tuple<const char*, FormatArg, const char*> cases[] = {
        {"{0}", 42, "42"},
        {"{0}", uint64_t{18446744073709551615u}, "18446744073709551615"},
        {"{0:D}", -42, "-42"},
        {"{0:D5}", 42, "00042"},
        {"{0:d3}", -7, "-007"},
        {"{0:D}", INT64_MIN, "-9223372036854775808"},
        {"{0:X}", 255, "FF"},
        {"{0:x4}", 255, "00ff"},
        {"{0:X8}", -1, "FFFFFFFF"},
        {"{0:X}", int64_t{-1}, "FFFFFFFFFFFFFFFF"},
        {"{0:X}", int16_t{-2}, "FFFE"},
        {"{0:X2}", uint8_t{10}, "0A"},
        {"{0:N}", 1234567, "1,234,567.00"},
        {"{0:N0}", INT64_MIN, "-9,223,372,036,854,775,808"},
        {"{0:N0}", 999, "999"},
        {"{0:n1}", 1234.56, "1,234.6"},
        {"{0:N2}", 999.995, "1,000.00"},
        {"{0:N3}", -0.5, "-0.500"},
        {"{0:F}", 3.14159, "3.14"},
        {"{0:F}", 5, "5.00"},
        {"{0:F0}", 2.5, "3"},
        {"{0:F0}", -2.5, "-3"},
        {"{0:F1}", 0.05, "0.1"},
        {"{0:F3}", 0.0005, "0.001"},
        {"{0:F2}", -0.001, "0.00"},
        {"{0:F2}", 2.675, "2.68"}, // rounded from 15 significant digits
        {"{0:F2}", 1e20, "100000000000000000000.00"},
        {"{0:F1}", nan, "NaN"},
        {"{0}", 0.1, "0.1"},
        {"{0}", 1.0 / 3, "0.333333333333333"},
        {"{0}", 0.0, "0"},
        {"{0}", -0.0, "0"},
        {"{0}", 1e14, "100000000000000"},
        {"{0}", 1e15, "1E+15"},
        {"{0}", 0.0001, "0.0001"},
        {"{0}", 0.00001, "1E-05"},
        {"{0}", -1.5e-10, "-1.5E-10"},
        {"{0}", 1.5f, "1.5"},
        {"{0}", 0.1f, "0.1"},
        {"{0}", -inf, "-Infinity"},
        {"{0:E2}", 1.5, "1.5"}, // formats other than D, X, F and N: the default form
        {"{0:0.00}", 7, "7"},
        {"{0}", true, "True"},
        {"{0,6:F1}|", 3.14159, "   3.1|"},
        {"{0,-5:D2}|", 5, "05   |"},
    };
    for (const auto& [format, arg, text] : cases)
        EXPECT_EQ(CompositeFormat(format, {arg}), text) << format << " -> " << text;
    // D and X take integers only; 2.0 is refused by its type although its value is whole.
    EXPECT_THROW(CompositeFormat("{0:D}", {1.5}), engine::FormatException);
    EXPECT_THROW(CompositeFormat("{0:X}", {2.0}), engine::FormatException);
}
