/*
 * Covers tasks, the thread pool and the pool timer, whose work runs on real background threads.
 * Tests poll with WaitReal for effects from those threads and count them in atomics. The timer
 * test mixes two kinds of time: due times follow a manual clock, while callbacks need real time to
 * run.
 */
#include "engine/core/Player.h"
#include "engine/tasks/PoolTimer.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace engine;

namespace {

// Gives false once the limit has passed, so a lost completion fails the test and does not hang it.
template <class F>
bool WaitReal(F done, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(TaskTest, ResultAndErrorArePublishedWithCompletion) {
    auto ok = Task<int>::Run([] { return 7; });
    auto bad = Task<int>::Run([]() -> int { throw std::runtime_error("no"); });
    ASSERT_TRUE(WaitReal([&] { return ok.IsCompleted() && bad.IsCompleted(); }));
    EXPECT_EQ(ok.Result().value(), 7);
    EXPECT_TRUE(bad.IsFaulted());
    EXPECT_FALSE(bad.Result().has_value());
    // A task without any work behind it counts as faulted.
    EXPECT_TRUE(Task<int>().IsFaulted());
}

TEST(ThreadPoolTest, CapIsRespectedAndWorkRunsOnPoolThreads) {
    ASSERT_TRUE(ThreadPool::SetMaxThreads(16, 16));
    int w = 0, io = 0;
    ThreadPool::GetMaxThreads(w, io);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(io, 16);
    EXPECT_FALSE(ThreadPool::SetMaxThreads(0, 16));

    std::atomic<int> running{0}, peak{0}, done{0};
    for (int i = 0; i < 64; ++i) {
        ThreadPool::QueueUserWorkItem([&] {
            int now = ++running;
            int p = peak.load();
            // Raises the peak without losing a larger value from another thread: a failed exchange
            // reloads p, and the loop ends once p is at least now.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            EXPECT_TRUE(ThreadPool::IsPoolThread());
            ++done;
        });
    }
    ASSERT_TRUE(WaitReal([&] { return done.load() == 64; }));
    EXPECT_LE(peak.load(), 16);
    EXPECT_FALSE(ThreadPool::IsPoolThread());
}

TEST(PoolTimerTest, FiresOnceOnAPoolThreadWhenTheManualClockPassesIt) {
    auto clock = std::make_shared<ManualClock>();
    Player player(clock);
    std::atomic<int> fired{0};
    std::atomic<bool> onPool{false};
    auto timer = PoolTimer::Once(12.0, [&] {
        onPool = ThreadPool::IsPoolThread();
        ++fired;
    });
    // Adds 100, so a cancelled timer that ran anyway cannot pass for the real one.
    auto cancelled = PoolTimer::Once(1.0, [&] { fired += 100; });
    cancelled->Cancel();

    // 11.9 is just short of 12.0, and 0.2 more makes 12.1. The real pause gives a callback that
    // came too early the chance to show.
    clock->Advance(11.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fired.load(), 0);
    clock->Advance(0.2);
    ASSERT_TRUE(WaitReal([&] { return fired.load() > 0; }));
    clock->Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fired.load(), 1);
    EXPECT_TRUE(onPool.load());
    EXPECT_TRUE(timer->Fired());
}

} // namespace
