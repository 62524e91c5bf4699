/*
 * Runs one table of JSON numbers through ParseObject and then through Read at both integer widths.
 * The targets start at -1, so a refused value shows as an untouched target. Fractions are cut
 * towards zero: 3.9 gives 3 and -3.9 gives -3.
 */
#include "launcher/HttpJsonFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace ZorvaHybrid;

namespace {

struct NumberCase {
    const char* json;
    int64_t expected64;
    int32_t expected32;
};

// A number the field cannot hold leaves its default (-1 here) instead of a wrapped or undefined value.
TEST(HttpJsonFieldsTest, NumbersOutsideTheFieldsRangeLeaveTheDefault) {
    const NumberCase cases[] = {
        {R"({"n": 42})", 42, 42},
        {R"({"n": -7})", -7, -7},
        {R"({"n": 3.9})", 3, 3},
        {R"({"n": -3.9})", -3, -3},
        {R"({"n": 2e118})", -1, -1},
        {R"({"n": -2e118})", -1, -1},
        {R"({"n": 9223372036854775807})", INT64_MAX, -1},
        {R"({"n": 18446744073709551615})", -1, -1},
        {R"({"n": 9.3e18})", -1, -1},
        {R"({"n": 4294967296})", 4294967296, -1},
        {R"({"n": "12"})", -1, -1},
    };
    for (const auto& c : cases) {
        auto obj = jsonfields::ParseObject(c.json);
        ASSERT_TRUE(obj) << c.json;
        int64_t v64 = -1;
        int32_t v32 = -1;
        jsonfields::Read(*obj, "n", v64);
        // The same number can fit one width and not the other: 4294967296 is 2^32, so the 64-bit
        // field takes it and the 32-bit one stays at -1.
        jsonfields::Read(*obj, "n", v32);
        EXPECT_EQ(v64, c.expected64) << c.json;
        EXPECT_EQ(v32, c.expected32) << c.json;
    }
}

} // namespace
