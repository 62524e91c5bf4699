// hybrid-devserver's report route takes an error report of any size the launcher's poster may send (up to
// its 16 KiB bound) and logs its text; a longer body is refused.
#include "launcher/HybridErrorPoster.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

namespace {

const std::string kServer = std::string(ZORVA_BINARY_DIR) + "/apps/hybrid-devserver/hybrid-devserver";

TEST(HybridDevserverTest, TheReportRouteTakesReportsUpToThePostersBound) {
    ScratchFolder cdn;
    ChildProcess server({kServer, "--cdn", cdn.Path().string(), "--port", "0"});
    auto url = server.ReadLine();
    ASSERT_TRUE(url && url->rfind("http://127.0.0.1:", 0) == 0) << url.value_or("no line");
    httplib::Client client(url->substr(0, url->size() - 1));

    constexpr size_t kBound = ZorvaHybrid::HybridErrorPoster::_MAX_REPORT_BYTES;
    struct Case {
        size_t bodyBytes;
        int status;
    };
    // The library's own form limit is 8 KiB: the first two are past it.
    for (const Case& c : {Case{12000, 200}, Case{kBound, 200}, Case{5000, 200}, Case{kBound + 1, 413}}) {
        SCOPED_TRACE(c.bodyBytes);
        // "a=1&e_t=" + text, the text made of letters that the form encoding keeps as they are.
        const std::string head = "a=1&e_t=";
        const std::string text(c.bodyBytes - head.size(), static_cast<char>('a' + c.bodyBytes % 26));
        auto res = client.Post("/ssoCBundleError", head + text, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // The request's log line follows the report's own line, if any.
        auto line = server.ReadLine(std::chrono::seconds(10));
        ASSERT_TRUE(line);
        if (c.status == 200) {
            EXPECT_TRUE(*line == "error report: " + text) << line->substr(0, 80);
            line = server.ReadLine(std::chrono::seconds(10));
            ASSERT_TRUE(line);
        }
        EXPECT_EQ(*line, "POST /ssoCBundleError " + std::to_string(c.status));
    }
}

} // namespace
