// The release of package buffers on the pool: the buffer is gone when the release has ended, also when
// every worker thread is held by other work.
#include "launcher/PoolRelease.h"

#include "engine/tasks/ThreadPool.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

TEST(PoolReleaseTest, TheBufferIsGoneWhenTheReleaseEndsAlsoWithEveryWorkerHeld) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "every worker held" : "a free pool");
        ManualFrameRunner runner;
        std::optional<HeldPoolThreads> hold;
        if (held) hold.emplace(HeldPoolThreads::WorkerCap());

        auto shared = std::make_shared<const std::vector<uint8_t>>(size_t{1} << 20, uint8_t{7});
        std::weak_ptr<const std::vector<uint8_t>> watch = shared;
        ASSERT_TRUE(runner.Run(ReleaseOnPool(std::move(shared)), 60, /*dt=*/0.25)) << "the step never ended";
        EXPECT_TRUE(watch.expired());

        std::optional<std::vector<uint8_t>> bytes(std::in_place, size_t{1} << 20, uint8_t{9});
        ASSERT_TRUE(runner.Run(ReleaseOnPool(bytes), 60, /*dt=*/0.25)) << "the step never ended";
        EXPECT_FALSE(bytes.has_value());
    }
    HeldPoolThreads drained(HeldPoolThreads::WorkerCap()); // every thread in here: the releases taken back have let go
}

} // namespace
