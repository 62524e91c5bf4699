// The reader attempt's MD5 check of bytes that arrived: the attempt's deadline bounds their load, never
// their hash, also when every worker thread is held by other work.
#include "launcher/HybridDataReader.h"

#include "base/MD5Helper.h"
#include "engine/tasks/ThreadPool.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"
#include "support/XorshiftBytes.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

// A reader whose load brings `body` once the clock reaches `arrivesAt`, and counts its loads.
class ArrivingReader : public HybridDataReader {
public:
    ArrivingReader(std::vector<uint8_t> body, std::string md5, double arrivesAt)
        : HybridDataReader("memory", std::move(md5), 3, 30, true), body_(std::move(body)),
          arrivesAt_(arrivesAt) {}

    std::string LogTag() const override { return "ArrivingReader"; }
    int loads = 0;

protected:
    engine::Routine DoLoadFile() override {
        ++loads;
        co_await engine::WaitUntil([this] { return Now() >= arrivesAt_; });
        SetData(body_);
    }

private:
    std::vector<uint8_t> body_;
    double arrivesAt_;
};

// The whole body is there at 29.875 s of a 30 s limit; the next looks are at 30 s and 30.125 s, long before
// the pool can hash 32 MiB: the hash under way finishes, and the body is kept.
TEST(HybridDataReaderHash, ABodyCompleteJustBeforeTheDeadlineOutlivesItWhileItsHashRuns) {
    ManualFrameRunner runner;
    const auto body = XorshiftBytes(7, size_t{32} << 20);
    auto reader = std::make_shared<ArrivingReader>(body, MD5Helper::Bytes2MD5(body), 29.8);
    ASSERT_TRUE(runner.Run(reader->Operation(), 120, /*dt=*/0.125));
    EXPECT_GT(runner.Clock().Now(), 30);
    EXPECT_TRUE(reader->Success()) << reader->Error().value_or("");
    EXPECT_EQ(reader->loads, 1);
    EXPECT_EQ(reader->Data(), body);
}

// No worker thread is free for the hash at all: past the deadline the attempt makes it itself, a piece a
// frame (the body spans several pieces and ends inside one), and gives the hash's right answer.
TEST(HybridDataReaderHash, WithEveryWorkerHeldTheAttemptHashesTheBodyItself) {
    const auto body = XorshiftBytes(11, (size_t{5} << 20) + 3);
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "the right hash" : "a wrong hash");
        ManualFrameRunner runner;
        auto md5 =
            right ? MD5Helper::Bytes2MD5(body) : MD5Helper::Bytes2MD5(std::vector<uint8_t>(body.size()));
        auto reader = std::make_shared<ArrivingReader>(body, md5, 0);
        {
            HeldPoolThreads held(HeldPoolThreads::WorkerCap());
            ASSERT_TRUE(runner.Run(reader->Operation(), 120, /*dt=*/0.125)) << "the step never ended";
        }
        EXPECT_EQ(reader->loads, 1);
        EXPECT_EQ(reader->Success(), right);
        if (right) {
            EXPECT_EQ(reader->Data(), body);
        } else {
            EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, timeout"));
            EXPECT_FALSE(reader->Data().has_value());
        }
    }
    HeldPoolThreads drained(HeldPoolThreads::WorkerCap()); // every thread in here: the hashes taken back have let go
}

} // namespace
