// The paced web reader: it reads the whole body, and bytes above the rate delay its next look.
#include "launcher/HybridWebDataReaderLimitSpeed.h"

#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ZorvaHybrid;

TEST(HybridWebDataReaderLimitSpeed, BytesAboveTheRateDelayTheNextLook) {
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
    ManualFrameRunner runner;
    auto reader = std::make_shared<HybridWebDataReaderLimitSpeed>(server.BaseUrl() + "/big", std::nullopt, 3, 30,
                                                                  true, 1000);
    EXPECT_FLOAT_EQ(reader->ExceedBytesToSecond(), 0.2f / 1000);
    auto done = runner.Start(reader->Operation());
    ASSERT_TRUE(runner.Player().RunUntil([&] { return reader->LastDownloadedBytes() == body.size(); }, 600, 0.25));
    release = true;
    ASSERT_TRUE(runner.Player().RunUntil([&] { return *done; }, 600, 0.25));
    EXPECT_TRUE(reader->Success());
    EXPECT_EQ(reader->Data()->size(), body.size());
    // 64 KiB seen at 5 looks a second is far above 1000 B/s: about 65 s of extra waiting in all.
    EXPECT_GT(runner.Clock().Now(), 60);
}
