// Error reports whose texts hold bytes that are not UTF-8: the report is queued and sent, each invalid
// byte replaced by U+FFFD. Reports and their queue are bounded: a report past its bound has its extension
// (then its error text) cut, saying so, and the queue drops its oldest forms past its count and size.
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

size_t EncodedSize(const engine::WebForm& form) {
    return form.Encode().size();
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The note at the end of a cut text.
std::string CutNote(size_t wholeBytes) {
    return "...[cut, " + std::to_string(wholeBytes) + " bytes in all]";
}

TEST_F(ErrorReportTextTest, AReportPastItsBoundIsCutAndSaysSo) {
    UseGameSettings();
    // 35,000 CDN roots, as a 1 MiB sign-on reply can name them.
    std::string roots = "35000==";
    for (int i = 0; i < 35000; ++i)
        roots += "http://cdn" + std::to_string(i) + ".example/csharp_res/android,";
    const std::string error = "[HT-004] read secondary m failed";
    struct Case {
        const char* name;
        std::string error, extension;
        bool errorCut;
    };
    const Case cases[] = {
        {"every root", error, roots, false},
        {"control bytes (six times as long in JSON)", error, std::string(100000, '\x01'), false},
        {"malformed bytes (each U+FFFD)", error, std::string(100000, '\xff'), false},
        {"two-byte characters", error, Repeat("\xc3\xa9", 50000), false},
        {"an error text past the bound", std::string(100000, 'e'), "short", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HybridErrorPoster::ResetForTests();
        HybridErrorPoster::PostError(0, "7", c.error, c.extension);
        ASSERT_NE(HybridErrorPoster::Current(), nullptr);
        ASSERT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);
        const auto& form = HybridErrorPoster::Current()->QueuedForm(0);
        EXPECT_LE(EncodedSize(form), HybridErrorPoster::_MAX_REPORT_BYTES);
        const auto report = QueuedReport();
        const std::string x = report.at("x"), e = report.at("e");
        ASSERT_TRUE(x.ends_with(CutNote(c.extension.size()))) << x.substr(0, 100);
        const std::string keptX = x.substr(0, x.size() - CutNote(c.extension.size()).size());
        // A cut keeps the text's beginning (malformed bytes read as U+FFFD, three bytes each).
        if (c.extension[0] != '\xff')
            EXPECT_TRUE(c.extension.starts_with(keptX));
        else
            EXPECT_TRUE(keptX == Repeat("\xEF\xBF\xBD", keptX.size() / 3));
        if (!c.errorCut) {
            EXPECT_TRUE(e == c.error);
            // As much of the extension as fits is kept: the form reaches close to the bound.
            EXPECT_GT(EncodedSize(form), HybridErrorPoster::_MAX_REPORT_BYTES - 64);
        } else {
            EXPECT_EQ(keptX, "");
            ASSERT_TRUE(e.ends_with(CutNote(c.error.size())));
            EXPECT_GT(e.size(), 1000u);
        }
    }
    // A character is never split, wherever the cut falls: the kept text has no replacement character. (A
    // four-byte character takes 12 bytes encoded, its first three alone 9 as U+FFFD: the pads move the
    // bound's room through every remainder.)
    for (size_t pad = 0; pad < 12; ++pad) {
        HybridErrorPoster::ResetForTests();
        HybridErrorPoster::PostError(0, "7", error,
                                     std::string(pad, 'a') + Repeat("\xf0\x9f\x98\x80", 30000));
        EXPECT_EQ(QueuedReport().at("x").get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << pad;
    }
}

TEST_F(ErrorReportTextTest, TheQueueDropsItsOldestFormsPastItsCountAndSize) {
    UseGameSettings();
    const size_t count = HybridErrorPoster::_MAX_QUEUED_FORMS;
    // Past the count: small reports.
    for (size_t i = 0; i < count + 10; ++i)
        HybridErrorPoster::PostError(0, "7", "small " + std::to_string(i), "");
    ASSERT_EQ(HybridErrorPoster::Current()->QueuedForms(), count);
    EXPECT_EQ(QueuedReport(0).at("e"), "small 10");
    EXPECT_EQ(QueuedReport(count - 1).at("e"), "small " + std::to_string(count + 9));

    // Past the size: reports at their own bound.
    HybridErrorPoster::ResetForTests();
    const size_t large = 2 * HybridErrorPoster::_MAX_QUEUED_BYTES / HybridErrorPoster::_MAX_REPORT_BYTES;
    for (size_t i = 0; i < large; ++i)
        HybridErrorPoster::PostError(0, "7", "large " + std::to_string(i), std::string(64 * 1024, 'x'));
    const auto* poster = HybridErrorPoster::Current();
    size_t bytes = 0;
    for (size_t i = 0; i < poster->QueuedForms(); ++i)
        bytes += EncodedSize(poster->QueuedForm(i));
    EXPECT_LE(bytes, HybridErrorPoster::_MAX_QUEUED_BYTES);
    EXPECT_GT(bytes, HybridErrorPoster::_MAX_QUEUED_BYTES - HybridErrorPoster::_MAX_REPORT_BYTES);
    const size_t kept = poster->QueuedForms();
    EXPECT_LT(kept, large);
    EXPECT_EQ(QueuedReport(kept - 1).at("e"), "large " + std::to_string(large - 1));
    EXPECT_EQ(QueuedReport(0).at("e"), "large " + std::to_string(large - kept));
}

} // namespace
