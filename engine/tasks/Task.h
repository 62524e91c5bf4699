// A unit of work on the pool whose completion the main thread polls once per frame.
#pragma once

#include "engine/tasks/ThreadPool.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace engine {

// Task<T>::Run queues `fn` on the worker pool. The result (or the exception it raised) is written before the
// completion flag, which is published with release order and read with acquire order: a caller that sees
// IsCompleted() sees the result. The task's state is shared, so whatever `fn` captures stays alive until it
// has run even when every caller has let go of the task. An empty Task is completed and faulted.
template <class T>
class Task {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };

public:
    Task() = default;

    template <class F>
    static Task Run(F&& fn, bool io = false) {
        Task t;
        t.state_ = std::make_shared<State>();
        auto work = [s = t.state_, f = std::forward<F>(fn)]() mutable {
            try {
                s->value.emplace(f());
            } catch (...) {
                s->error = std::current_exception();
            }
            s->done.store(true, std::memory_order_release);
        };
        if (io) ThreadPool::QueueIoWorkItem(std::move(work));
        else ThreadPool::QueueUserWorkItem(std::move(work));
        return t;
    }

    bool Valid() const { return static_cast<bool>(state_); }
    bool IsCompleted() const { return !state_ || state_->done.load(std::memory_order_acquire); }
    bool IsFaulted() const { return IsCompleted() && (!state_ || state_->error); }
    bool IsCompletedSuccessfully() const { return IsCompleted() && state_ && !state_->error; }
    std::exception_ptr Exception() const { return IsCompleted() && state_ ? state_->error : nullptr; }
    // The result of a task that completed successfully; none otherwise.
    std::optional<T>& Result() {
        static thread_local std::optional<T> none;
        if (!IsCompletedSuccessfully()) {
            none.reset();
            return none;
        }
        return state_->value;
    }

private:
    std::shared_ptr<State> state_;
};

template <>
class Task<void> {
    struct State {
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };

public:
    Task() = default;

    template <class F>
    static Task Run(F&& fn, bool io = false) {
        Task t;
        t.state_ = std::make_shared<State>();
        auto work = [s = t.state_, f = std::forward<F>(fn)]() mutable {
            try {
                f();
            } catch (...) {
                s->error = std::current_exception();
            }
            s->done.store(true, std::memory_order_release);
        };
        if (io) ThreadPool::QueueIoWorkItem(std::move(work));
        else ThreadPool::QueueUserWorkItem(std::move(work));
        return t;
    }

    bool Valid() const { return static_cast<bool>(state_); }
    bool IsCompleted() const { return !state_ || state_->done.load(std::memory_order_acquire); }
    bool IsFaulted() const { return IsCompleted() && (!state_ || state_->error); }
    bool IsCompletedSuccessfully() const { return IsCompleted() && state_ && !state_->error; }
    std::exception_ptr Exception() const { return IsCompleted() && state_ ? state_->error : nullptr; }

private:
    std::shared_ptr<State> state_;
};

} // namespace engine
