/*
 * Keeps the process-wide current clock and the listeners to call when time may have jumped.
 * Changes are made under a lock that is released before listeners run, so they can read the new
 * time.
 */
#include "engine/core/Clock.h"

namespace engine {
namespace {
// Never destroyed: the pool's timer thread reads the clock until the process has ended.
std::mutex& ClockMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<Clock>& CurrentClock() {
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
    return *clock;
}
std::vector<std::function<void()>>& Listeners() {
    static auto* listeners = new std::vector<std::function<void()>>;
    return *listeners;
}
} // namespace

std::shared_ptr<Clock> Clock::Current() {
    std::lock_guard lock(ClockMutex());
    return CurrentClock();
}

void Clock::SetCurrent(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(ClockMutex());
        // Null selects a fresh real clock, which counts from zero again.
        CurrentClock() = clock ? std::move(clock) : std::make_shared<RealClock>();
    }
    NotifyAdvanced();
}

void Clock::AddAdvanceListener(std::function<void()> listener) {
    std::lock_guard lock(ClockMutex());
    Listeners().push_back(std::move(listener));
}

void Clock::NotifyAdvanced() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(ClockMutex());
        // Calling from a copy lets a listener add another without deadlock; the new one first runs
        // at the next notification.
        copy = Listeners();
    }
    for (auto& l : copy) l();
}

double ManualClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::Advance(double seconds) {
    {
        std::lock_guard lock(mutex_);
        now_ += seconds;
    }
    NotifyAdvanced();
}

void ManualClock::Set(double seconds) {
    {
        std::lock_guard lock(mutex_);
        // Time may also go back: Advance(30) then Set(5) leaves Now() at 5.
        now_ = seconds;
    }
    NotifyAdvanced();
}

} // namespace engine
