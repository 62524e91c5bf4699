/*
 * Checks that a manifest survives its binary stored form in both directions, against streams kept
 * as fixture files and by writing and reading back. Two builders supply the records, an ordinary
 * one and one full of nulls and shared objects, and the Text overloads flatten a record to one
 * string so that the tests compare content rather than pointers. Written bytes are compared
 * exactly, so a change of record order or object ids fails even when the record would still read
 * back the same.
 */
#include "base/HybridManifest.h"

#include "base/BinarySerializer.h"
#include "support/FixtureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using ChangeList::BinarySerializer;
using ZorvaHybrid::HybridManifest;
using ZorvaHybrid::HybridManifestItem;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kFixtures = FixtureFolder("nrbf");

Bytes ReadFixture(const std::string& name) { return ReadFixtureFile(kFixtures + name); }

std::shared_ptr<HybridManifestItem> I(int32_t s, int32_t l) {
    return HybridManifestItem::Make(s, l);
}

// The records of tests/base/fixtures/nrbf/NrbfFixtures.cs.
std::shared_ptr<HybridManifest> Manifest() {
    return HybridManifest::Make(
        123456, "0123456789ABCDEF0123456789ABCDEF", 123472, "FEDCBA9876543210FEDCBA9876543210", 7,
        std::vector{I(0, 1000), I(1000, 2000), I(3000, 456)},
        std::vector{I(3456, 10000), I(13456, 20000), I(33456, 30000), I(63456, 40000), I(103456, 20000)});
}

// Covers what the ordinary record lacks: a missing item list, version -1, null elements singly and
// in a run, equal text for both hashes, and one item object at index 0 and again at index 3.
std::shared_ptr<HybridManifest> ManifestEdge() {
    std::string hash = "00112233445566778899AABBCCDDEEFF";
    auto shared = I(5, 6);
    return HybridManifest::Make(
        0, hash, 16, hash, -1, std::nullopt,
        std::vector<std::shared_ptr<HybridManifestItem>>{shared, nullptr, nullptr, shared, I(7, 8), nullptr});
}

std::string Text(const std::optional<std::string>& t) {
    return t ? *t : "null";
}

// A missing list gives "null" and an empty one "[]", so a comparison tells them apart. Items (0,
// 1000) and (1000, 2000) give "[(0,1000),(1000,2000)]".
std::string Text(const HybridManifest::Items& items) {
    if (!items) return "null";
    std::string s = "[";
    for (size_t i = 0; i < items->size(); ++i) {
        const auto& it = (*items)[i];
        if (i) s += ",";
        if (!it) {
            s += "null";
            continue;
        }
        s += std::string("(") + std::to_string(it->Start());
        s += ",";
        s += std::to_string(it->Length());
        s += ")";
    }
    return s + "]";
}

// The text form NrbfFixtures.cs prints.
std::string Text(const HybridManifest& m) {
    return std::to_string(m.LengthIn()) + "|" + Text(m.HashIn()) + "|" + std::to_string(m.LengthOut()) + "|" +
           Text(m.HashOut()) + "|" + std::to_string(m.Version()) + "|" + Text(m.MetaItems()) + "|" +
           Text(m.DataItems());
}

} // namespace

// Reading and writing are each held against the fixture files, since a round trip alone would pass
// if both sides shared the same mistake.
TEST(HybridManifestTest, ReadsAndWritesThePlatformsStoredForm) {
    struct Case {
        const char* platform;
        const char* ours; // our stream, which the platform's formatter read (fixtures/nrbf/make.sh)
        std::shared_ptr<HybridManifest> record;
    };
    const bool regenerate = std::getenv("ZORVA_WRITE_NRBF_FIXTURES") != nullptr;
    for (const Case& c : {Case{"platform-manifest.bin", "ours-manifest.bin", Manifest()},
                          Case{"platform-manifest-edge.bin", "ours-manifest-edge.bin", ManifestEdge()}}) {
        auto read = BinarySerializer::ConvertFromBytes<HybridManifest>(ReadFixture(c.platform));
        ASSERT_TRUE(read) << c.platform;
        EXPECT_EQ(Text(*read), Text(*c.record));

        auto ours = BinarySerializer::ConvertToBytes(*c.record);
        ASSERT_TRUE(ours);
        // The stream is a temporary, closed at the end of this statement, so the comparison below
        // already reads the new file.
        if (regenerate)
            std::ofstream(kFixtures + c.ours, std::ios::binary)
                .write(reinterpret_cast<const char*>(ours->data()),
                       static_cast<std::streamsize>(ours->size()));
        EXPECT_EQ(*ours, ReadFixture(c.ours));
        EXPECT_EQ(*ours, ReadFixture(c.platform)) << "ids and record order as the platform writes them";
    }
}

TEST(HybridManifestTest, RoundTrips) {
    auto m = Manifest();
    auto back = BinarySerializer::ConvertFromBytes<HybridManifest>(*BinarySerializer::ConvertToBytes(*m));
    ASSERT_TRUE(back);
    EXPECT_EQ(Text(*back), Text(*m));
    EXPECT_EQ(back->MetaItems()->size(), 3u);
    EXPECT_EQ(back->DataItems()->size(), 5u);

    auto edge = ManifestEdge();
    Bytes bytes = *BinarySerializer::ConvertToBytes(*edge);
    std::string hash = "00112233445566778899AABBCCDDEEFF";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), hash.begin(), hash.end()) + 1,
              std::search(bytes.begin() + 1, bytes.end(), hash.begin() + 1, hash.end()))
        << "the shared text is written once";
    auto edgeBack = BinarySerializer::ConvertFromBytes<HybridManifest>(bytes);
    ASSERT_TRUE(edgeBack);
    EXPECT_EQ(Text(*edgeBack), Text(*edge));
    EXPECT_EQ(edgeBack->HashIn(), hash);
    EXPECT_EQ(edgeBack->HashOut(), hash);
    EXPECT_FALSE(edgeBack->MetaItems());
    // Text prints two equal items and one shared item alike, so the pointers are compared here.
    EXPECT_EQ((*edgeBack->DataItems())[0], (*edgeBack->DataItems())[3]) << "one object referenced twice";
}

TEST(HybridManifestTest, DamagedStoredFormGivesNone) {
    Bytes m = ReadFixture("platform-manifest.bin");
    // The loop stops one byte short of the whole stream, so each proper prefix is tried, the empty
    // one included.
    for (size_t n = 0; n < m.size(); ++n)
        EXPECT_FALSE(BinarySerializer::ConvertFromBytes<HybridManifest>(std::span(m).first(n)))
            << "cut at " << n;
    // An intact stream of another type is refused too: a manifest read as an item, then a change
    // list read as a manifest.
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<HybridManifestItem>(m));
    EXPECT_FALSE(BinarySerializer::ConvertFromBytes<HybridManifest>(ReadFixture("platform-changelist.bin")));
}
