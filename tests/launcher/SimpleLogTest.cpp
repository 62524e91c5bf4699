/*
 * Pins the clock prefix SimpleLog puts before a message and checks that an error reaches the
 * engine log as one complete entry.
 */
#include "launcher/SimpleLog.h"

#include "engine/core/Debug.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace ZorvaHybrid;

TEST(SimpleLogTest, PrefixIsLocalTimeWithMilliseconds) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    // With -1, mktime decides itself whether daylight saving applies, so hour 9 stays hour 9.
    local.tm_isdst = -1;
    auto time = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(7);
    EXPECT_EQ(SimpleLog::PrefixAt(time), "[09.05.03.007]");
}

TEST(SimpleLogTest, LinesGoToTheEngineLogDirectly) {
    engine::LogCapture capture;
    SimpleLog::LogError("boom");
    auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Error);
    // The prefix takes 14 characters and "boom" follows without a separator: 18 in all.
    EXPECT_EQ(entries[0].text.size(), 14u + 4u);
    EXPECT_EQ(entries[0].text.substr(14), "boom");
    EXPECT_EQ(entries[0].text[0], '[');
}
