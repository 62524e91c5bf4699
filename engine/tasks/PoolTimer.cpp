/*
 * Runs one-shot timers by comparing due times on the engine clock with the present, on one
 * detached thread, and handing due callbacks to the worker pool. Each timer's State is shared by
 * the caller's handle, the service's list and the queued work item, so it outlives whichever lets
 * go first. Cancelling and firing are signalled through atomics in that State, without the
 * service's mutex.
 */
#include "engine/tasks/PoolTimer.h"

#include "engine/core/Clock.h"
#include "engine/tasks/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

struct PoolTimer::State {
    double due;
    std::function<void()> callback;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> fired{false};
};

namespace {
// One thread watches the due times; a manual clock wakes it whenever it moves.
class TimerService {
public:
    TimerService() {
        // Loop holds the mutex from reading the clock until it waits, so taking it here keeps the
        // notification from falling into that gap and being lost.
        Clock::AddAdvanceListener([this] {
            std::lock_guard lock(mutex_);
            cv_.notify_all();
        });
        std::thread([this] { Loop(); }).detach();
    }

    void Add(std::shared_ptr<PoolTimer::State> s) {
        std::lock_guard lock(mutex_);
        timers_.push_back(std::move(s));
        cv_.notify_all();
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto clock = Clock::Current();
            const double now = clock->Now();
            double next = -1;
            std::vector<std::shared_ptr<PoolTimer::State>> due;
            for (auto it = timers_.begin(); it != timers_.end();) {
                if ((*it)->cancelled.load()) {
                    it = timers_.erase(it);
                } else if ((*it)->due <= now) {
                    due.push_back(std::move(*it));
                    it = timers_.erase(it);
                } else {
                    // Tracks the earliest due time still ahead; -1 stands for no timer waiting.
                    next = next < 0 ? (*it)->due : std::min(next, (*it)->due);
                    ++it;
                }
            }
            for (auto& s : due) {
                ThreadPool::QueueUserWorkItem([s] {
                    // Checked again because Cancel may come between queueing and running. Past
                    // this point Cancel has no effect, and Fired() turns true before the callback
                    // has finished.
                    if (s->cancelled.load()) return;
                    s->fired.store(true, std::memory_order_release);
                    s->callback();
                });
            }
            // Scans again before sleeping, as time may have passed while the callbacks were being
            // queued.
            if (!due.empty()) continue;
            if (next < 0) cv_.wait(lock);
            else if (clock->IsManual()) cv_.wait_for(lock, std::chrono::milliseconds(50));
            else cv_.wait_for(lock, std::chrono::duration<double>(std::min(next - now, 0.05)));
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<PoolTimer::State>> timers_;
};

TimerService& Service() {
    static TimerService* s = new TimerService();
    return *s;
}
} // namespace

// Dropping the returned handle does not cancel the timer. A zero or negative delay is due at the
// next scan.
std::shared_ptr<PoolTimer> PoolTimer::Once(double delaySeconds, std::function<void()> callback) {
    auto s = std::make_shared<State>();
    s->due = Clock::Current()->Now() + delaySeconds;
    s->callback = std::move(callback);
    Service().Add(s);
    return std::make_shared<PoolTimer>(std::move(s));
}

void PoolTimer::Cancel() { state_->cancelled.store(true); }
bool PoolTimer::Fired() const { return state_->fired.load(std::memory_order_acquire); }

} // namespace engine
