// One-shot timers on the engine clock whose callbacks run on pool threads.
#pragma once

#include <functional>
#include <memory>

namespace engine {

// A timer fires once, when the engine clock (Clock::Current(): real, or manual in tests) has passed its due
// time; its callback is then queued on the worker pool. Cancel() before it fires keeps it from firing.
class PoolTimer {
public:
    static std::shared_ptr<PoolTimer> Once(double delaySeconds, std::function<void()> callback);
    void Cancel();
    bool Fired() const;

    struct State;
    explicit PoolTimer(std::shared_ptr<State> s) : state_(std::move(s)) {}

private:
    std::shared_ptr<State> state_;
};

} // namespace engine
