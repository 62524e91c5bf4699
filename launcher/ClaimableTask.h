// A task on the engine's worker pool that its owner can take back while no pool thread has started it: for
// work that a deadline must not drop (the hash of bytes that arrived) or that is given up when the pool is
// held by other work (the update's one-pass patch). A pool held for good then delays such work, never its
// step.
//
//   auto hash = ClaimableTask<std::string>::Run([bytes] { return MD5Helper::Bytes2MD5(*bytes); });
//   co_await op.UntilDoneOrDeadline([&hash] { return hash.IsCompleted(); });
//   if (!hash.IsCompleted() && hash.TakeBack()) { /* the pool never runs it: do it here, or drop it */ }
//
// As with engine::Task, the result (or the exception `fn` raised) is written before the completion flag
// (release order; IsCompleted reads it with acquire order). What `fn` captures goes once it has run, or at
// the take-back: a queued item that the pool comes to late holds nothing of it. Blocking file
// work goes on the pool's I/O lane (`io`). Work taken back that cannot be cut into frames runs on a thread
// of its own (RunOnOwnThread), apart from the held pool. The owner's calls are for one thread; an empty
// task is completed without a result and cannot be taken back.
#pragma once

#include "engine/tasks/ThreadPool.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace ZorvaHybrid {

template <class T> class ClaimableTask {
    enum Phase : int { kQueued, kRunning, kDone, kTakenBack };
    struct State {
        std::function<T()> work; // until it runs or is taken back; only the side that moved the phase on
        std::optional<T> value;
        std::exception_ptr error;
        std::atomic<int> phase{kQueued};
    };

public:
    ClaimableTask() = default;

    template <class F> static ClaimableTask Run(F&& fn, bool io = false) {
        ClaimableTask t;
        t.state_ = std::make_shared<State>();
        t.state_->work = std::forward<F>(fn);
        auto work = [s = t.state_] {
            int queued = kQueued;
            if (!s->phase.compare_exchange_strong(queued, kRunning, std::memory_order_acq_rel)) return;
            Compute(*s, std::exchange(s->work, nullptr));
            s->phase.store(kDone, std::memory_order_release);
        };
        if (io)
            engine::ThreadPool::QueueIoWorkItem(std::move(work));
        else
            engine::ThreadPool::QueueUserWorkItem(std::move(work));
        return t;
    }

    // Runs `fn` at once on a thread of its own; what it captures goes before it reads as completed. It
    // cannot be taken back. Raises std::system_error when no thread can be made.
    template <class F> static ClaimableTask RunOnOwnThread(F&& fn) {
        ClaimableTask t;
        t.state_ = std::make_shared<State>();
        t.state_->phase.store(kRunning, std::memory_order_relaxed);
        t.state_->work = std::forward<F>(fn);
        std::thread([s = t.state_] {
            Compute(*s, std::exchange(s->work, nullptr));
            s->phase.store(kDone, std::memory_order_release);
        }).detach();
        return t;
    }

    bool IsCompleted() const { return !state_ || state_->phase.load(std::memory_order_acquire) == kDone; }
    bool IsCompletedSuccessfully() const { return state_ && IsCompleted() && !state_->error; }

    // True when no pool thread had started the work: the pool then never runs it, it never completes, and
    // what it captured is let go here. False once it runs or has run.
    bool TakeBack() {
        int queued = kQueued;
        if (!state_ || !state_->phase.compare_exchange_strong(queued, kTakenBack, std::memory_order_acq_rel))
            return false;
        state_->work = nullptr;
        return true;
    }

    // The exception the work raised, once completed; none otherwise.
    std::exception_ptr Exception() const { return IsCompleted() && state_ ? state_->error : nullptr; }

    // Moves out the result of work that completed successfully; none otherwise.
    std::optional<T> TakeResult() {
        if (!IsCompletedSuccessfully()) return std::nullopt;
        return std::exchange(state_->value, std::nullopt);
    }

private:
    // Calls `f` and keeps its result or the exception it raised; `f` and what it captured go before the
    // caller publishes the end.
    static void Compute(State& s, std::function<T()> f) {
        try {
            s.value.emplace(f());
        } catch (...) {
            s.error = std::current_exception();
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace ZorvaHybrid
