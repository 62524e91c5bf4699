// The engine's clocks: seconds since the application started, real or advanced by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

// A source of real (unscaled) time. Now() may be called from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started.
    virtual double Now() const = 0;
    virtual bool IsManual() const { return false; }

    // The clock the engine runs on: the one of the current Player, a real clock before any exists.
    static std::shared_ptr<Clock> Current();
    static void SetCurrent(std::shared_ptr<Clock> clock);

    // Called (on the advancing thread) whenever a manual clock moves; pool timers listen here.
    static void AddAdvanceListener(std::function<void()> listener);

protected:
    static void NotifyAdvanced();
};

class RealClock final : public Clock {
public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// A clock that moves only when told to: tests run a 30 s time limit in microseconds.
class ManualClock final : public Clock {
public:
    double Now() const override;
    bool IsManual() const override { return true; }
    void Advance(double seconds);
    void Set(double seconds);

private:
    mutable std::mutex mutex_;
    double now_ = 0;
};

} // namespace engine
