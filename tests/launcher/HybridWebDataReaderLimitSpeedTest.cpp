// The paced web reader: it reads the whole body, and bytes above the rate delay its next look, never past
// the attempt's deadline.
#include "launcher/HybridWebDataReaderLimitSpeed.h"

#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ZorvaHybrid;

TEST(HybridWebDataReaderLimitSpeed, BytesAboveTheRateDelayTheNextLookButNotPastTheDeadline) {
    const std::string body(64 * 1024, 'z');
    std::atomic<bool> release{false};
    // The body comes at once; the reply ends only when the test says so, after the reader has seen it all.
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write(body.data(), body.size());
                for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sink.done();
                return true;
            });
        });
    });
    // 64 KiB seen at 5 looks a second is far above 1000 B/s: about 65 s of extra waiting in all. Within a
    // time limit of 120 s the reader waits them out; with 30 s its attempt ends at the limit.
    for (float timeout : {120.0f, 30.0f}) {
        SCOPED_TRACE(timeout);
        release = false;
        ManualFrameRunner runner;
        auto reader = std::make_shared<HybridWebDataReaderLimitSpeed>(server.BaseUrl() + "/big", std::nullopt,
                                                                      3, timeout, true, 1000);
        EXPECT_FLOAT_EQ(reader->ExceedBytesToSecond(), 0.2f / 1000);
        auto done = runner.Start(reader->Operation());
        // Real pauses long enough for the whole body to be there at the first look.
        ASSERT_TRUE(runner.Player().RunUntil([&] { return reader->LastDownloadedBytes() == body.size(); },
                                             600, 0.25, 0.02));
        if (timeout > 100) release = true;
        ASSERT_TRUE(runner.Player().RunUntil([&] { return *done; }, 600, 0.25));
        release = true;
        if (timeout > 100) {
            EXPECT_TRUE(reader->Success());
            EXPECT_EQ(reader->Data()->size(), body.size());
            EXPECT_GT(runner.Clock().Now(), 60);
        } else {
            EXPECT_FALSE(reader->Success());
            EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, timeout"));
            EXPECT_LT(runner.Clock().Now(), timeout + 1);
        }
    }
}
