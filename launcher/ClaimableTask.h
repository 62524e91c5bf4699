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
// (release order; IsCompleted reads it with acquire order), and what `fn` captures lives until the pool
// has let go of the item, also after a take-back (the item then ends without calling `fn`). Blocking file
// work goes on the pool's I/O lane (`io`). Work taken back that cannot be cut into frames runs on a thread
// of its own (RunOnOwnThread), apart from the held pool. The owner's calls are for one thread; an empty
// task is completed without a result and cannot be taken back.
#pragma once

#include "engine/tasks/ThreadPool.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace ZorvaHybrid {

template <class T> class ClaimableTask {
    enum Phase : int { kQueued, kRunning, kDone, kTakenBack };
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::atomic<int> phase{kQueued};
    };

public:
    ClaimableTask() = default;

    template <class F> static ClaimableTask Run(F&& fn, bool io = false) {
        ClaimableTask t;
        t.state_ = std::make_shared<State>();
        auto work = [s = t.state_, f = std::forward<F>(fn)]() mutable {
            int queued = kQueued;
            if (!s->phase.compare_exchange_strong(queued, kRunning, std::memory_order_acq_rel)) return;
            Compute(*s, f);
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
        std::thread([s = t.state_, f = std::optional<std::decay_t<F>>(std::forward<F>(fn))]() mutable {
            Compute(*s, *f);
            f.reset();
            s->phase.store(kDone, std::memory_order_release);
        }).detach();
        return t;
    }

    bool IsCompleted() const { return !state_ || state_->phase.load(std::memory_order_acquire) == kDone; }
    bool IsCompletedSuccessfully() const { return state_ && IsCompleted() && !state_->error; }

    // True when no pool thread had started the work: the pool then never runs it, and it never completes.
    // False once it runs or has run.
    bool TakeBack() {
        int queued = kQueued;
        return state_ && state_->phase.compare_exchange_strong(queued, kTakenBack, std::memory_order_acq_rel);
    }

    // The exception the work raised, once completed; none otherwise.
    std::exception_ptr Exception() const { return IsCompleted() && state_ ? state_->error : nullptr; }

    // Moves out the result of work that completed successfully; none otherwise.
    std::optional<T> TakeResult() {
        if (!IsCompletedSuccessfully()) return std::nullopt;
        return std::exchange(state_->value, std::nullopt);
    }

private:
    // Calls `f` and keeps its result or the exception it raised.
    template <class F> static void Compute(State& s, F& f) {
        try {
            s.value.emplace(f());
        } catch (...) {
            s.error = std::current_exception();
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace ZorvaHybrid
