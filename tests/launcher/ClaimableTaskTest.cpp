// A pool task taken back before it began never runs; one that began cannot be taken back and completes.
#include "launcher/ClaimableTask.h"

#include "engine/tasks/ThreadPool.h"
#include "support/HeldPoolThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

using namespace ZorvaHybrid;

namespace {

TEST(ClaimableTask, TakenBackBeforeItBeganItNeverRuns) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    ClaimableTask<int> task;
    {
        HeldPoolThreads held(HeldPoolThreads::WorkerCap());
        task = ClaimableTask<int>::Run([ran] {
            *ran = true;
            return 1;
        });
        EXPECT_FALSE(task.IsCompleted());
        EXPECT_TRUE(task.TakeBack());
        EXPECT_FALSE(task.TakeBack()); // once
    }
    HeldPoolThreads drained(HeldPoolThreads::WorkerCap()); // every thread in here: the queued item has had its turn
    EXPECT_FALSE(*ran);
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_EQ(task.TakeResult(), std::nullopt);
}

TEST(ClaimableTask, OnceBegunItCompletesWithItsResultOrError) {
    std::promise<void> open, began;
    auto task = ClaimableTask<int>::Run([gate = open.get_future().share(), &began] {
        began.set_value();
        gate.wait();
        return 42;
    });
    began.get_future().wait();
    EXPECT_FALSE(task.TakeBack());
    open.set_value();
    while (!task.IsCompleted())
        std::this_thread::yield();
    EXPECT_EQ(task.TakeResult(), std::optional<int>(42));

    auto failed = ClaimableTask<int>::Run([]() -> int { throw std::runtime_error("no"); });
    while (!failed.IsCompleted())
        std::this_thread::yield();
    EXPECT_FALSE(failed.IsCompletedSuccessfully());
    EXPECT_EQ(failed.TakeResult(), std::nullopt);
    EXPECT_FALSE(failed.TakeBack());
}

} // namespace
