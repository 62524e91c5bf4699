// The launcher's unit of retrying work: one operation run as a routine of attempts, bounded by a number
// of attempts and by one time limit for all of them together, ending with its first outcome.
//
// Main thread only. The time limit counts on the engine's real-time clock from construction, not from
// the start of Operation(). Once Finish() is true the outcome (Finish, Success, Error, FinishTime) never
// changes again. The caller keeps the operator alive until Operation() has ended; work an attempt hands
// to the pool owns what it touches, so an operator may be dropped while such a task still runs.
#pragma once

#include "engine/core/Routine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHybrid {

class HybridDataOperator {
public:
    // Bytes an operator shares with its caller and its pool tasks instead of copying them.
    using SharedBytes = std::shared_ptr<const std::optional<std::vector<uint8_t>>>;

    virtual ~HybridDataOperator() = default;
    HybridDataOperator(const HybridDataOperator&) = delete;
    HybridDataOperator& operator=(const HybridDataOperator&) = delete;

    bool Finish() const { return finish_; }
    bool Success() const { return success_; }
    // The text of a failed outcome; none before an outcome and after a success.
    const std::optional<std::string>& Error() const { return error_; }
    float FinishTime() const { return finishTime_; }
    int32_t RetryCount() const { return retryCount_; }
    float Timeout() const { return timeout_; }
    float Deadline() const { return deadline_; }
    bool CheckInput() const { return checkInput_; }

    // A short name of the operator for diagnostics.
    virtual std::string LogTag() const = 0;

    // Runs the input check (when on) and the attempts until an outcome; await it nested:
    // `co_await op->Operation();`. On a finished operator it ends at once.
    engine::Routine Operation();

    // The engine's real-time clock as the operators read it (seconds since start, 32-bit).
    static float Now();
    // The one test of a time limit: the clock is later than `deadline`.
    static bool IsPast(float deadline) { return Now() > deadline; }
    // The one wait with a time limit: looked at once per frame, it ends when `done` reads true or once the
    // clock is past `deadline`.
    static engine::WaitUntil UntilDoneOrPast(float deadline, std::function<bool()> done) {
        return engine::WaitUntil([deadline, done = std::move(done)] { return done() || IsPast(deadline); });
    }

protected:
    HybridDataOperator(int32_t retryCount, float timeout, bool checkInput);

    bool PastDeadline() const { return IsPast(deadline_); }
    // The wait of an attempt on a transfer or on the pool: UntilDoneOrPast(Deadline(), done).
    engine::WaitUntil UntilDoneOrDeadline(std::function<bool()> done) const {
        return UntilDoneOrPast(deadline_, std::move(done));
    }

    // The pause of polling attempts between two looks.
    static inline const engine::WaitForSeconds _WAIT_DELTA{0.2};

    // One attempt: ends with Succeed, Fail, or no outcome (then the next attempt follows).
    virtual engine::Routine OperationAction() = 0;
    // The input check; overrides run this base check first.
    virtual void DoCheckInput();

    // Outcome writers: the first outcome wins, later calls do nothing.
    void Fail(std::string err);
    void CheckFail(bool fail, std::string message);
    void Succeed();

    // Runs preDispose (when given) and then releases `disposable` (resets it to empty); nothing when it
    // holds no object. Failures of either step are swallowed. Works on smart pointers, optionals and
    // engine tasks.
    template <class T>
    static void SafeDispose(T& disposable, const std::function<void()>& preDispose = {}) {
        if (!Holds(disposable)) return;
        if (preDispose) {
            try {
                preDispose();
            } catch (...) {
            }
        }
        try {
            disposable = T{};
        } catch (...) {
        }
    }

    // Diagnostic hooks; they write nothing.
    void Log(const std::string& log) {}
    void LogError(const std::string& log) {}

private:
    template <class T>
    static bool Holds(const T& t) {
        if constexpr (requires { t.Valid(); }) return t.Valid();
        else return static_cast<bool>(t);
    }

    bool finish_ = false;
    bool success_ = false;
    std::optional<std::string> error_;
    float finishTime_ = 0;
    int32_t retryCount_;
    float timeout_;
    float deadline_;
    bool checkInput_;
};

} // namespace ZorvaHybrid
