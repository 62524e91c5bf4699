/*
 * Runs a table of patch lists through HybridPatchList::Pick, with a fixed local hash and a local
 * length of 10. A line has four fields joined by "@-@": local hash, local length, patch hash and
 * patch length.
 */
#include "launcher/HybridPatchList.h"

#include <gtest/gtest.h>

#include <string>

using ZorvaHybrid::HybridPatchList;

namespace {

TEST(HybridPatchListTest, FirstLineOfTheLocalVersionDecides) {
    const std::string h = "0123456789ABCDEF0123456789ABCDEF";
    struct Case {
        const char* name;
        std::string list;
        std::optional<std::string> hash;
        int32_t length;
    };
    // Length -1 with no hash means that no usable line was found, while 0 is a valid answer of its
    // own. 4294967296 is 2^32 and would turn into that 0 if it were cut to 32 bits, so it has to
    // be refused.
    const Case cases[] = {
        {"empty list", "", std::nullopt, -1},
        {"no line for the version", "FFFF@-@10@-@P1@-@5\n", std::nullopt, -1},
        {"other length of the same hash", h + "@-@11@-@P1@-@5\n", std::nullopt, -1},
        {"matching line", "X@-@1@-@P0@-@1\n" + h + "@-@10@-@P1@-@5\r\n", "P1", 5},
        {"first of two lines wins", h + "@-@10@-@P1@-@5\n" + h + "@-@10@-@P2@-@7\n", "P1", 5},
        {"length 0 means the full download", h + "@-@10@-@P1@-@0", "P1", 0},
        {"too few fields", h + "@-@10@-@P1\n", std::nullopt, -1},
        {"length not a number", h + "@-@10@-@P1@-@5x\n", std::nullopt, -1},
        {"length past 32 bits", h + "@-@10@-@P1@-@4294967296\n", std::nullopt, -1},
    };
    for (const auto& c : cases) {
        auto choice = HybridPatchList::Pick(c.list, h, 10);
        EXPECT_EQ(choice.hashOut, c.hash) << c.name;
        EXPECT_EQ(choice.length, c.length) << c.name;
    }
}

} // namespace
