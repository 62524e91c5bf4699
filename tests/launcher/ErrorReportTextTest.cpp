// Error reports whose texts hold bytes that are not UTF-8: the report is queued and sent, each invalid
// byte replaced by U+FFFD.
#include "launcher/HybridErrorPoster.h"

#include "support/LauncherFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ZorvaHybrid;

namespace {

class ErrorReportTextTest : public LauncherFixture {};

TEST_F(ErrorReportTextTest, InvalidUtf8IsReplacedNotDropped) {
    UseGameSettings();
    HybridErrorPoster::JsonObject report;
    report.e = "read \xff\xfe failed";
    report.x = "cut \xe2\x82";
    const auto parsed = nlohmann::json::parse(report.ToJson());
    EXPECT_EQ(parsed["e"], "read \xEF\xBF\xBD\xEF\xBF\xBD failed");
    EXPECT_EQ(parsed["x"], "cut \xEF\xBF\xBD");

    HybridErrorPoster::PostError(0, "7", std::string("[HT-011] read part2 h failed \xc3"), std::string("\x80"));
    ASSERT_NE(HybridErrorPoster::Current(), nullptr);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);
}

} // namespace
