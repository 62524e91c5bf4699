/*
 * Checks that BinarySerializer reads and writes the platform's binary record streams byte for
 * byte, and refuses malformed or oversized ones. Valid streams come from fixture files or from
 * serializing records built here; damaged ones come from Hand, which lays out a small stream whose
 * single fields a test can alter. Records are mostly compared through the Text overloads, which
 * keep null, empty and filled values apart. The last tests cover stream and file access and the
 * change-list records themselves.
 */
#include "base/BinarySerializer.h"
#include "base/ChangeList.h"
#include "support/FixtureFiles.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

using ChangeList::BinarySerializer;
using ChangeList::FileCollection;
using ChangeList::NrbfTexts;
using Bytes = std::vector<uint8_t>;

namespace {

// Names are appended to this directly, so the folder text has to end with a separator.
const std::string kFixtures = FixtureFolder("nrbf");

Bytes ReadFixture(const std::string& name) {
    return ReadFixtureFile(kFixtures + name);
}

// ---- the records of NrbfFixtures.cs, and the same text form it prints ----

std::string LongPath() {
    // Each round adds 9 UTF-8 bytes (1 + 3 + 3 + 2), giving 270 in all. That is above 127, so the
    // length prefix of this text needs more than one byte.
    std::string s;
    for (int i = 0; i < 30; ++i)
        s += "/资源é";
    return s;
}

// This must stay equal to the record inside platform-changelist.bin, since tests compare both its
// text and its bytes with that fixture. It mixes an absent text, an absent list, an empty list, a
// null collection, a null element and a text used in two arrays.
std::shared_ptr<ChangeList::ChangeList> Changes() {
    auto create = std::make_shared<FileCollection>(
        std::vector<std::optional<std::string>>{"a", "b/c"},
        std::vector<std::optional<std::string>>{"shared.txt", std::nullopt, "ü.txt"}, std::nullopt);
    auto modify =
        std::make_shared<FileCollection>(std::nullopt, std::vector<std::optional<std::string>>{"shared.txt"},
                                         std::vector<std::optional<std::string>>{});
    return std::make_shared<ChangeList::ChangeList>(LongPath(), std::nullopt, create, nullptr, modify);
}

std::string Text(const std::optional<std::string>& t) {
    return t ? *t : "null";
}

// An absent list prints as null and an empty one as []. Texts are quoted, so a null element cannot
// be confused with the text "null".
std::string Text(const NrbfTexts& list) {
    if (!list) return "null";
    std::string s = "[";
    for (size_t i = 0; i < list->size(); ++i)
        s += (i ? "," : "") + ((*list)[i] ? "'" + *(*list)[i] + "'" : "null");
    return s + "]";
}

std::string Text(const std::shared_ptr<FileCollection>& c) {
    return c ? "{" + Text(c->Folders) + Text(c->Files) + Text(c->Extensions) + "}" : "null";
}

std::string Text(const ChangeList::ChangeList& c) {
    return Text(c.PathFrom) + "|" + Text(c.PathTo) + "|" + Text(c.Create) + "|" + Text(c.Delete) + "|" +
           Text(c.Modify);
}

// After a match the search resumes one byte further on, so overlapping matches would be counted
// too.
size_t Count(const Bytes& haystack, const std::string& needle) {
    size_t n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
        ++n;
    return n;
}

} // namespace

// ---- interoperability with the platform's formatter ----

TEST(BinarySerializerTest, ReadsAndWritesThePlatformsStream) {
    auto c =
        BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(ReadFixture("platform-changelist.bin"));
    ASSERT_TRUE(c);
    // Text compares contents; comparing the shared pointers inside the records would compare
    // addresses.
    EXPECT_EQ(Text(*c), Text(*Changes()));
    // The same record gives the platform's bytes exactly, ids and record order included.
    EXPECT_EQ(BinarySerializer::ConvertToBytes(*Changes()), ReadFixture("platform-changelist.bin"));
}

// ---- round trips ----

TEST(BinarySerializerTest, SharedTextIsWrittenOnce) {
    auto changes = BinarySerializer::ConvertToBytes(*Changes());
    ASSERT_TRUE(changes);
    // The second use is stored as a reference to the first text's object id, so the bytes appear
    // once while both arrays still read back complete.
    EXPECT_EQ(Count(*changes, "shared.txt"), 1u); // an element of two arrays
    auto back = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(*changes);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back->Create->Files)[0], "shared.txt");
    EXPECT_EQ((*back->Modify->Files)[0], "shared.txt");
}

TEST(BinarySerializerTest, MissingValuesLongAndNonAsciiTextsSurvive) {
    auto bytes = BinarySerializer::ConvertToBytes(*Changes());
    ASSERT_TRUE(bytes);
    auto back = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(*bytes);
    ASSERT_TRUE(back);
    // Guards the test itself: a shorter path would no longer exercise a multi-byte length.
    ASSERT_GT(back->PathFrom->size(), 200u);
    EXPECT_EQ(back->PathFrom, LongPath());
    EXPECT_FALSE(back->PathTo);
    EXPECT_FALSE(back->Delete);
    EXPECT_FALSE(back->Create->Extensions);
    EXPECT_EQ(Text(back->Create->Files), "['shared.txt',null,'ü.txt']");
    EXPECT_EQ(Text(back->Modify->Extensions), "[]");

    // A run of 300 missing elements takes the long null-run record.
    std::vector<std::optional<std::string>> sparse(300);
    // The closing text ends the run inside the array. 300 does not fit the one-byte count of the
    // short null-run record, whose limit is 255.
    sparse.push_back("end");
    FileCollection f(sparse, std::nullopt, std::nullopt);
    auto fb = BinarySerializer::ConvertToBytes(f);
    ASSERT_TRUE(fb);
    auto fback = BinarySerializer::ConvertFromBytes<FileCollection>(*fb);
    ASSERT_TRUE(fback);
    EXPECT_EQ(fback->Folders, f.Folders);
    EXPECT_EQ(fback->Files, f.Files);
}

// ---- runs of nulls ----

namespace {

// A record with an array of items, under a library matched by its name (as the package manifest is).
constexpr ChangeList::NrbfLibrary kTestsLibrary{
    "ZorvaTests, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"};

// NrbfDescription ties the class and member names in the stream to the C++ members. Renaming a
// string there changes the bytes and breaks the match with null-runs.txt.
struct Item {
    int32_t _n = 0;
    static constexpr auto NrbfDescription() {
        return ChangeList::NrbfClass("Tests.Item", kTestsLibrary, ChangeList::NrbfField("_n", &Item::_n));
    }
};

struct Shelf {
    ChangeList::NrbfRecords<Item> _items;
    static constexpr auto NrbfDescription() {
        return ChangeList::NrbfClass("Tests.Shelf", kTestsLibrary,
                                     ChangeList::NrbfField("_items", &Shelf::_items));
    }
};

// Every element is followed by a comma, so [1, null] prints as "[1,null,]". The form only has to
// be the same for both sides of a comparison.
std::string Text(const ChangeList::NrbfRecords<Item>& items) {
    if (!items) return "null";
    std::string s = "[";
    for (const auto& i : *items)
        s += i ? std::to_string(i->_n) + "," : "null,";
    return s + "]";
}

// A run of nulls at the start, in the middle or at the end: [null x run, A], [A, null x run, B], [A, null x
// run].
template <class T> std::vector<T> WithRun(const std::string& position, int run, T a, T b) {
    // T{} is the null of either element type, an empty optional or an empty shared pointer. For
    // "middle" with a run of 2 the result is [a, null, null, b]; `b` is used for that position
    // only.
    std::vector<T> v;
    if (position != "start") v.push_back(a);
    v.insert(v.end(), static_cast<size_t>(run), T{});
    if (position == "start") v.push_back(a);
    if (position == "middle") v.push_back(b);
    return v;
}

// Two digits make one byte, so "0a1f" gives 10 and 31. A last unpaired digit is ignored, and a
// pair that does not start with a hex digit makes stoi throw.
Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

} // namespace

// Each line of null-runs.txt is a stream laid out by hand as the platform's formatter writes it
// (fixtures/nrbf/null_runs.py): arrays of items and of texts with runs of 1 to 1000 nulls.
TEST(BinarySerializerTest, RunsOfNullsOfAnyLengthReadAndWriteAsThePlatformsStream) {
    std::ifstream table(kFixtures + "null-runs.txt");
    ASSERT_TRUE(table);
    std::string kind, position, hex;
    int run = 0;
    bool any = false;
    // Each line has four fields separated by white space: the kind, the run length, the run's
    // position and the whole stream in hex.
    while (table >> kind >> run >> position >> hex) {
        any = true;
        const std::string name = kind + " " + std::to_string(run) + " " + position;
        const Bytes platform = FromHex(hex);
        if (kind == "items") {
            Shelf shelf;
            shelf._items = WithRun<std::shared_ptr<Item>>(position, run, std::make_shared<Item>(Item{1}),
                                                          std::make_shared<Item>(Item{2}));
            // Writing is compared byte by byte, so choosing a different null record for a given
            // run length fails here even if the stream would still read back.
            EXPECT_EQ(BinarySerializer::ConvertToBytes(shelf), platform) << name;
            auto read = BinarySerializer::ConvertFromBytes<Shelf>(platform);
            ASSERT_TRUE(read) << name;
            EXPECT_EQ(Text(read->_items), Text(shelf._items)) << name;
        } else {
            FileCollection files(std::nullopt, std::nullopt,
                                 WithRun<std::optional<std::string>>(position, run, "a", "b"));
            EXPECT_EQ(BinarySerializer::ConvertToBytes(files), platform) << name;
            auto read = BinarySerializer::ConvertFromBytes<FileCollection>(platform);
            ASSERT_TRUE(read) << name;
            EXPECT_EQ(*read, files) << name;
        }
    }
    // The loop also ends at a line whose run length is not a number. Reaching the end of the file
    // tells a full pass from such a stop, and `any` rules out an empty table.
    EXPECT_TRUE(any && table.eof()) << "null-runs.txt is empty or has a line that does not read";
}

// ---- bad input ----

namespace {

// A small stream by hand: a FileCollection whose Folders is a text array of one text.
struct Hand {
    // The defaults describe a valid stream, so a test changes just the field it is about. Build
    // does not check the values: inconsistent ids, lengths and types go out as given.
    uint8_t record = 5;
    std::string className = "ChangeList.FileCollection";
    std::string library = std::string(FileCollection::kLibrary.name);
    uint8_t foldersType = 6; // StringArray
    int32_t foldersRef = 3;
    int32_t arrayId = 3;
    int32_t arrayLength = 1;
    int32_t elementRef = -1; // -1: the text inline
    Bytes elements;          // when given, the array's element records instead
    int32_t filesRef = -1;   // -1: null; otherwise Files and Extensions refer to these ids
    int32_t extensionsRef = -1;
    int32_t major = 1;
    uint8_t extraRecord = 0; // a record put before MessageEnd

    // Writes header, library, class description, the three member values, the text array and the
    // end mark, in that order. The array follows the object that refers to it, so Folders is a
    // forward reference the reader must resolve later.
    Bytes Build() const {
        Bytes b;
        auto u8 = [&](uint8_t v) { b.push_back(v); };
        // Lowest byte first. The cast to unsigned keeps the shifts free of sign extension: -1
        // becomes four FF bytes.
        auto i32 = [&](int32_t v) {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        };
        // The length is written as one byte, which is a valid 7-bit length only up to 127. Longer
        // texts must be put into `elements` with their own prefix.
        auto str = [&](const std::string& s) {
            u8(static_cast<uint8_t>(s.size()));
            b.insert(b.end(), s.begin(), s.end());
        };
        u8(0), i32(1), i32(-1), i32(major), i32(0);
        // The library gets id 2, and the class description names the same id after its member
        // types.
        u8(12), i32(2), str(library);
        u8(record), i32(1), str(className), i32(3), str("Folders"), str("Files"), str("Extensions");
        u8(foldersType), u8(6), u8(6);
        // A primitive member type needs one more byte saying which primitive it is. The value then
        // follows as four plain bytes, without a record byte in front.
        if (foldersType == 0) u8(8);
        i32(2);
        if (foldersType == 0)
            i32(0);
        else
            u8(9), i32(foldersRef);
        // Giving both members the id of the Folders array makes all three members share one array.
        for (int32_t ref : {filesRef, extensionsRef})
            if (ref < 0)
                u8(10);
            else
                u8(9), i32(ref);
        u8(17), i32(arrayId), i32(arrayLength);
        // Raw `elements` take precedence over `elementRef`, and nothing matches them to
        // `arrayLength`. A caller has to set both.
        if (!elements.empty())
            b.insert(b.end(), elements.begin(), elements.end());
        else if (elementRef < 0)
            u8(6), i32(4), str("a");
        else
            u8(9), i32(elementRef);
        if (extraRecord) u8(extraRecord);
        u8(11);
        return b;
    }
};

} // namespace

TEST(BinarySerializerTest, MalformedStreamsGiveNone) {
    // The unchanged stream is read first. If it failed, every refusal below would pass for the
    // wrong reason.
    auto good = Hand{}.Build();
    auto read = BinarySerializer::ConvertFromBytes<FileCollection>(good);
    ASSERT_TRUE(read);
    EXPECT_EQ(Text(read->Folders), "['a']");

    struct Case {
        const char* name;
        std::function<void(Hand&)> change;
    };
    // Each case starts from a new Hand and breaks one thing. With a claimed length of 2, for
    // example, the array still has one text, so the end mark arrives where the second element is
    // due.
    const Case cases[] = {
        {"wrong header version", [](Hand& h) { h.major = 2; }},
        {"unknown record type", [](Hand& h) { h.extraRecord = 21; }},
        {"class record kind not handled", [](Hand& h) { h.record = 3; }},
        {"reference to an id that never comes", [](Hand& h) { h.foldersRef = 9; }},
        {"array element refers to its own array", [](Hand& h) { h.elementRef = 3; }},
        {"member refers to the root", [](Hand& h) { h.foldersRef = 1; }},
        {"array longer than the ceiling", [](Hand& h) { h.arrayLength = 1 << 30; }},
        {"array with fewer elements than it claims", [](Hand& h) { h.arrayLength = 2; }},
        {"run of nulls longer than its array",
         [](Hand& h) {
             // A null-run record with count 2, in an array that has room for one element.
             h.elements = {13, 2};
         }},
        {"negative array length", [](Hand& h) { h.arrayLength = -1; }},
        {"another class", [](Hand& h) { h.className = "ChangeList.ChangeList"; }},
        {"member stored as an integer", [](Hand& h) { h.foldersType = 0; }},
        {"duplicate object id", [](Hand& h) { h.arrayId = 1; }},
    };
    for (const auto& c : cases) {
        Hand h;
        c.change(h);
        EXPECT_FALSE(BinarySerializer::ConvertFromBytes<FileCollection>(h.Build())) << c.name;
    }

    // Cut anywhere, in a hand-made stream and in the platform's streams.
    Bytes changes = ReadFixture("platform-changelist.bin");
    // `n` stops short of the full size, so even a stream lacking just its final end mark must be
    // refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(BinarySerializer::ConvertFromBytes<FileCollection>(std::span(good).first(n)))
            << "cut at " << n;
    for (size_t n = 0; n < changes.size(); ++n)
        EXPECT_FALSE(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(std::span(changes).first(n)))
            << "cut at " << n;

    // The fixed seed gives the same noise on every run and platform, as the output of mt19937 is
    // set by the standard.
    std::mt19937 rng(7);
    Bytes noise(4096);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(Bytes{}));
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(noise));
    // Every single-byte change of a real stream: none or a record, never a crash (run under the sanitizers).
    for (size_t i = 0; i < changes.size(); ++i)
        for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            // A fresh copy for each value keeps the damage to one byte. The result is ignored
            // because some changes, such as another letter within a text, still leave a readable
            // record.
            Bytes bad = changes;
            bad[i] = v;
            (void)BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(bad);
        }
}

TEST(BinarySerializerTest, OnlyRecordsThatAskForItHaveTheirLibraryChecked) {
    // The change-list records read under whatever library their writer named.
    Hand other;
    other.library = "BuildTools, Version=2.0.0.0";
    EXPECT_TRUE(BinarySerializer::ConvertFromBytes<FileCollection>(other.Build()));
    Bytes changes = ReadFixture("platform-changelist.bin");
    // Both names are 10 bytes long, so overwriting in place keeps the length prefix and everything
    // after it valid.
    const std::string base = "ZorvaBase,", renamed = "OtherLib,,";
    auto at = std::search(changes.begin(), changes.end(), base.begin(), base.end());
    ASSERT_NE(at, changes.end());
    std::copy(renamed.begin(), renamed.end(), at);
    EXPECT_TRUE(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(changes));

    // A record described under a library by name reads only from that library, whatever its version.
    Shelf shelf;
    shelf._items = std::vector<std::shared_ptr<Item>>{std::make_shared<Item>(Item{1})};
    Bytes bytes = *BinarySerializer::ConvertToBytes(shelf);
    // The two library names have equal length for the same reason. Only the last letter before the
    // comma differs.
    const std::string version = "Version=1.0.0.0", library = "ZorvaTests,", another = "ZorvaTesta,";
    auto v = std::search(bytes.begin(), bytes.end(), version.begin(), version.end());
    ASSERT_NE(v, bytes.end());
    v[8] = '9';
    EXPECT_TRUE(BinarySerializer::ConvertFromBytes<Shelf>(bytes));
    auto l = std::search(bytes.begin(), bytes.end(), library.begin(), library.end());
    ASSERT_NE(l, bytes.end());
    // The altered version is still in place, but the first half has shown that it does no harm.
    // The refusal below comes from the name alone.
    std::copy(another.begin(), another.end(), l);
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<Shelf>(bytes));
}

TEST(BinarySerializerTest, AGraphBeyondTheCeilingsGivesNone) {
    using ChangeList::Nrbf::kMaxBoundElements;
    using ChangeList::Nrbf::kMaxBoundTextBytes;
    using ChangeList::Nrbf::kMaxGraphEntries;
    auto i32 = [](Bytes& b, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    // Two runs that each fit but together pass the stream's ceiling (three objects and a library besides).
    auto twoRuns = [](size_t n) {
        // A list of `n` nulls takes few bytes in the stream however large `n` is, yet each null
        // counts towards the ceiling.
        NrbfTexts run = std::vector<std::optional<std::string>>(n);
        return FileCollection(run, run, std::nullopt);
    };
    // With an even ceiling, two runs of this size leave 4 entries, just enough for the record, its
    // two arrays and the library. One more null in each run passes the ceiling by 2.
    const size_t half = kMaxGraphEntries / 2 - 2;
    EXPECT_TRUE(
        BinarySerializer::ConvertFromBytes<FileCollection>(*BinarySerializer::ConvertToBytes(twoRuns(half))));
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<FileCollection>(
        *BinarySerializer::ConvertToBytes(twoRuns(half + 1))));

    // One array that three members refer to is copied three times into the record.
    auto sharedRun = [&](int32_t n) {
        // The stream holds one null-run record with a four-byte count, and all three members refer
        // to array 3. The elements are therefore counted once per member, not once per stream.
        Hand h;
        h.arrayLength = n;
        h.elements = {14};
        i32(h.elements, n);
        h.filesRef = h.extensionsRef = 3;
        return h.Build();
    };
    // Rounding down makes three copies fit at or below the ceiling, while three copies of one
    // element more always exceed it.
    const auto third = static_cast<int32_t>(kMaxBoundElements / 3);
    EXPECT_TRUE(BinarySerializer::ConvertFromBytes<FileCollection>(sharedRun(third)));
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<FileCollection>(sharedRun(third + 1)));

    // One text that many elements refer to is copied for each of them.
    auto sharedText = [&](int32_t refs) {
        const std::string text(1 << 16, 'x');
        Hand h;
        h.arrayLength = refs;
        // The first element carries the text under id 4, and each later one is a five-byte
        // reference to it. A small stream can thus demand a very large record.
        h.elements = {6};
        i32(h.elements, 4);
        // Each byte gives 7 bits, lowest first, and the high bit says that more follow: 0 + 0 + (4
        // << 14) = 65536.
        h.elements.insert(h.elements.end(), {0x80, 0x80, 0x04}); // 1 << 16 as a 7-bit length
        h.elements.insert(h.elements.end(), text.begin(), text.end());
        for (int32_t i = 1; i < refs; ++i)
            h.elements.push_back(9), i32(h.elements, 4);
        return h.Build();
    };
    // Dividing the ceiling by the 65536 bytes of the text gives the number of copies that still
    // fit.
    const auto fit = static_cast<int32_t>(kMaxBoundTextBytes >> 16);
    EXPECT_TRUE(BinarySerializer::ConvertFromBytes<FileCollection>(sharedText(fit)));
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<FileCollection>(sharedText(fit + 1)));
}

TEST(BinarySerializerTest, RootOfAnotherClassGivesNone) {
    // The class name of the root decides, in both directions. The last expectation shows that the
    // collection fixture is readable, so its refusal here is due to the class.
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(
        ReadFixture("platform-filecollection.bin")));
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<FileCollection>(ReadFixture("platform-changelist.bin")));
    EXPECT_TRUE(
        BinarySerializer::ConvertFromBytes<FileCollection>(ReadFixture("platform-filecollection.bin")));
}

// ---- streams and files ----

TEST(BinarySerializerTest, ConvertFromStreamReadsFromThePositionAndCloses) {
    // Two bytes in front and one behind enclose the real stream. Reading has to start at the
    // current position and stop at the end mark, leaving the last byte alone.
    Bytes bytes = {0xAA, 0xBB};
    Bytes m = ReadFixture("platform-changelist.bin");
    bytes.insert(bytes.end(), m.begin(), m.end());
    bytes.push_back(0xCC); // after the stream's end

    MemoryStream ms(bytes);
    ms.SetPosition(2);
    auto read = BinarySerializer::ConvertFromStream<ChangeList::ChangeList>(ms);
    ASSERT_TRUE(read);
    EXPECT_EQ(Text(*read), Text(*Changes()));
    EXPECT_TRUE(ms.IsClosed());

    MemoryStream bad(bytes); // from position 0 the header is wrong
    EXPECT_FALSE(BinarySerializer::ConvertFromStream<ChangeList::ChangeList>(bad));
    // A failed read leaves the stream open, so closing it remains the caller's task; a successful
    // read has already closed it.
    EXPECT_FALSE(bad.IsClosed());
}

TEST(BinarySerializerTest, SaveAndLoadFiles) {
    ScratchFolder scratch;
    const auto& dir = scratch.Path();
    std::string path = (dir / "c.bin").string();

    EXPECT_EQ(BinarySerializer::SaveToBinary(*Changes(), path), 0);
    // Saving over an existing file succeeds, and the load below sees one complete record.
    EXPECT_EQ(BinarySerializer::SaveToBinary(*Changes(), path), 0); // replaced
    auto back = BinarySerializer::LoadFromBinary<ChangeList::ChangeList>(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(Text(*back), Text(*Changes()));

    // Missing parent folders are not created. The failure is reported as -1 and not thrown.
    EXPECT_EQ(BinarySerializer::SaveToBinary(*Changes(), (dir / "no" / "such" / "c.bin").string()), -1);
    EXPECT_FALSE(BinarySerializer::LoadFromBinary<ChangeList::ChangeList>((dir / "missing.bin").string()));
    // The file is intact; it is refused because its root is of another class.
    EXPECT_FALSE(BinarySerializer::LoadFromBinary<FileCollection>(path));
}

// ---- the change-list records ----

TEST(ChangeListTest, AddFilesAppendsNewNamesOnly) {
    FileCollection f(std::nullopt, std::vector<std::optional<std::string>>{"b"}, std::nullopt);
    // "b" is already there and the second "a" repeats one just added, so both are skipped. "B" is
    // kept because names are compared with case.
    f.AddFiles(std::vector<std::optional<std::string>>{"a", "b", "a", "B"});
    EXPECT_EQ(Text(f.Files), "['b','a','B']");

    FileCollection empty(std::nullopt, std::nullopt, std::nullopt);
    // Adding an empty or absent list must leave Files absent instead of turning it into an empty
    // list, since the two are different values in a stream.
    empty.AddFiles(std::vector<std::optional<std::string>>{});
    empty.AddFiles(std::nullopt);
    EXPECT_FALSE(empty.Files);
    empty.AddFiles(std::vector<std::optional<std::string>>{"x"});
    EXPECT_EQ(Text(empty.Files), "['x']");
}

TEST(ChangeListTest, Desc) {
    FileCollection f(std::vector<std::optional<std::string>>{"f1", "f2"}, std::nullopt,
                     std::vector<std::optional<std::string>>{".a", std::nullopt});
    // Entries are joined by a line break and a tab. An absent list prints like one empty entry,
    // and a null element adds an empty entry of its own.
    EXPECT_EQ(f.Desc(), "Folders:\n\tf1\n\tf2\nFiles:\n\t\nExtensions:\n\t.a\n\t");

    // This constructor takes plain lists and wraps them into collections: "d" becomes the folders
    // and "x" the files of Create.
    ChangeList::ChangeList c("from", "to", std::vector<std::optional<std::string>>{"d"},
                             std::vector<std::optional<std::string>>{"x"}, std::nullopt,
                             std::vector<std::optional<std::string>>{"m"});
    EXPECT_EQ(c.Create->Desc(), "Folders:\n\td\nFiles:\n\tx\nExtensions:\n\t");
    // The list for Delete is absent, yet the collection around it exists. A null collection arises
    // only by setting it, as the next step does to reach the [NULL] form.
    EXPECT_FALSE(c.Delete->Files);
    c.Delete = nullptr;
    EXPECT_EQ(c.Desc(), "Create " + c.Create->Desc() + "\nDelete [NULL]\nModify " + c.Modify->Desc());
}
