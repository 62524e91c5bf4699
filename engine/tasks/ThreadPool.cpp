/*
 * Runs queued work on two independent lanes, workers and I/O, each with its own queue, lock and
 * thread cap. Queue either starts a thread or wakes one; each thread then stays in Loop, taking
 * items from the front and running them outside the lock.
 */
#include "engine/tasks/ThreadPool.h"

#include "engine/core/Debug.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {
thread_local bool t_poolThread = false;

// One queue with its own threads. Never destroyed: pool threads may still run while statics go away.
class Lane {
public:
    explicit Lane(int max) : max_(max) {}

    void Queue(std::function<void()> work) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(work));
        // With a cap of 4 and 4 busy threads the notification wakes nobody; the item waits until
        // one of them returns to Loop and finds the queue filled.
        if (idle_ == 0 && threads_ < max_) {
            ++threads_;
            std::thread([this] { Loop(); }).detach();
        } else {
            ready_.notify_one();
        }
    }

    void SetMax(int max) {
        std::lock_guard lock(mutex_);
        max_ = max;
    }
    int Max() {
        std::lock_guard lock(mutex_);
        return max_;
    }

private:
    void Loop() {
        t_poolThread = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            // The condition is tested before sleeping, so a thread that has just finished an item
            // picks up queued work without a notification. A surplus thread still takes queued
            // items and leaves only once the queue is empty.
            ready_.wait(lock, [this] { return !queue_.empty() || threads_ > max_; });
            --idle_;
            if (queue_.empty()) { // the cap went down: this thread leaves
                --threads_;
                return;
            }
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            // An exception leaving a thread's function would end the process, so it is caught and
            // logged here.
            try {
                work();
            } catch (const std::exception& e) {
                Debug::LogException(e);
            } catch (...) {
                Debug::LogError("unknown exception in a pool work item");
            }
            // Destroys the captured objects before the lock is retaken, so a destructor may itself
            // queue work without deadlocking, and an idle thread keeps nothing alive.
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    int max_;
    int threads_ = 0;
    int idle_ = 0;
};

// hardware_concurrency may return 0 when unknown; the floor covers that, so 0 or 2 gives 4 and 16
// gives 16.
int DefaultCap() { return std::max(4, static_cast<int>(std::thread::hardware_concurrency())); }

Lane& Workers() {
    static Lane* lane = new Lane(DefaultCap());
    return *lane;
}
Lane& Io() {
    static Lane* lane = new Lane(DefaultCap());
    return *lane;
}
} // namespace

bool ThreadPool::SetMaxThreads(int workerThreads, int ioThreads) {
    // Both caps are checked before either is applied, so a bad pair cannot change just one lane.
    if (workerThreads < 1 || ioThreads < 1) return false;
    Workers().SetMax(workerThreads);
    Io().SetMax(ioThreads);
    return true;
}

void ThreadPool::GetMaxThreads(int& workerThreads, int& ioThreads) {
    workerThreads = Workers().Max();
    ioThreads = Io().Max();
}

void ThreadPool::QueueUserWorkItem(std::function<void()> work) { Workers().Queue(std::move(work)); }
void ThreadPool::QueueIoWorkItem(std::function<void()> work) { Io().Queue(std::move(work)); }
bool ThreadPool::IsPoolThread() { return t_poolThread; }

} // namespace engine
