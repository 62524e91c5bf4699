// Holds threads of one lane of the engine's pool busy until it goes, so that a test can run work with
// every thread (or all but one) taken:
//
//   HeldPoolThreads held(HeldPoolThreads::WorkerCap() - 1); // worker lane; (n, /*io=*/true): I/O lane
//
// The constructor returns once every held thread has started waiting. Queued one after the other, so that
// each finds the lane's idle threads counted and the lane makes a thread for it when none is idle.
#pragma once

#include "engine/tasks/ThreadPool.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>

class HeldPoolThreads {
public:
    explicit HeldPoolThreads(int count, bool io = false) {
        for (int i = 0; i < count; ++i) {
            auto hold = [gate = gate_, started = started_] {
                ++*started;
                gate.wait();
            };
            if (io)
                engine::ThreadPool::QueueIoWorkItem(hold);
            else
                engine::ThreadPool::QueueUserWorkItem(hold);
            while (*started_ <= i)
                std::this_thread::yield();
        }
    }
    ~HeldPoolThreads() { open_.set_value(); }

    // The worker lane's cap: holding this many takes every worker thread.
    static int WorkerCap() {
        int workers = 0, io = 0;
        engine::ThreadPool::GetMaxThreads(workers, io);
        return workers;
    }
    HeldPoolThreads(const HeldPoolThreads&) = delete;
    HeldPoolThreads& operator=(const HeldPoolThreads&) = delete;

private:
    std::promise<void> open_;
    std::shared_future<void> gate_ = open_.get_future().share();
    std::shared_ptr<std::atomic<int>> started_ = std::make_shared<std::atomic<int>>(0);
};
