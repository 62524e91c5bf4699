// Per-frame routines as C++20 coroutines, and the waits they co_await.
//
//   engine::Routine Blink(Lamp* lamp) {
//       for (;;) { lamp->Toggle(); co_await engine::WaitForSeconds(0.5); }
//   }
//   behaviour->StartCoroutine(Blink(lamp));
//
// A routine runs on the main thread. It starts when it is started or awaited and runs to its first wait;
// the Player then looks at the wait once per frame, never in the frame in which the wait began, and
// resumes the routine when the wait is over. A nested routine (`co_await Child()`) starts at once, and
// its caller resumes in the same frame in which it ends. An exception leaving a nested routine is raised
// in its caller; one leaving the outermost routine is written to the engine log and ends it.
#pragma once

#include "engine/core/Time.h"

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

// What a started routine waits on; one per outermost routine, shared by its nested routines.
struct RoutineState {
    std::coroutine_handle<> resume;  // the innermost suspended routine
    std::function<bool()> ready;     // the wait test; empty: the next frame
    int64_t frame = 0;               // the frame in which the wait began
    bool done = false;
    // Whether the wait is over in this frame.
    bool Ready() const { return Time::frameCount() > frame && (!ready || ready()); }
};

// A wait object: the routine waits while KeepWaiting() is true.
template <class T>
concept WaitObject = requires(T& t) {
    { t.KeepWaiting() } -> std::convertible_to<bool>;
};
// An asynchronous operation: the routine waits until IsDone() is true.
template <class T>
concept AsyncWaitable = requires(T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
} // namespace detail

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // Suspends the awaiting routine until `ready` reads true (checked from the next frame on).
    struct WaitAwaiter {
        std::function<bool()> ready;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle h) {
            RoutineState* s = h.promise().state;
            s->resume = h;
            s->ready = std::move(ready);
            s->frame = Time::frameCount();
        }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                auto& p = h.promise();
                if (p.continuation) return p.continuation;
                if (p.state) p.state->done = true;
                return std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        // Wait objects and asynchronous operations, held by shared pointer or by reference.
        template <class T>
        decltype(auto) await_transform(T&& t) {
            using D = std::remove_cvref_t<T>;
            if constexpr (detail::IsSharedPtr<D>::value) {
                using E = typename D::element_type;
                if constexpr (WaitObject<E>)
                    return WaitAwaiter{[p = D(t)] { return !p || !p->KeepWaiting(); }};
                else if constexpr (AsyncWaitable<E>)
                    return WaitAwaiter{[p = D(t)] { return !p || p->IsDone(); }};
                else
                    static_assert(sizeof(E) == 0, "co_await a shared_ptr needs KeepWaiting() or IsDone()");
            } else if constexpr (WaitObject<D> && !std::is_same_v<D, Routine>) {
                return WaitAwaiter{[p = &t] { return !p->KeepWaiting(); }};
            } else if constexpr (AsyncWaitable<D> && !std::is_same_v<D, Routine>) {
                return WaitAwaiter{[p = &t] { return p->IsDone(); }};
            } else {
                return std::forward<T>(t);
            }
        }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }

    // Awaiting a routine runs it nested: it starts now and its caller resumes when it ends.
    bool await_ready() const noexcept { return Done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept {
        h_.promise().state = caller.promise().state;
        h_.promise().continuation = caller;
        return h_;
    }
    void await_resume() const {
        if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

    // Starts the routine under `state` (used by the schedulers).
    void Begin(RoutineState* state) {
        h_.promise().state = state;
        state->resume = h_;
        state->ready = nullptr;
        h_.resume();
    }
    std::exception_ptr Error() const { return h_ ? h_.promise().error : nullptr; }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

// Seconds of scaled time.
struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    Routine::WaitAwaiter operator co_await() const {
        double end = Time::time() + seconds;
        return {[end] { return Time::time() >= end; }};
    }
};

// Seconds of real time, on the engine clock.
struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    Routine::WaitAwaiter operator co_await() const {
        double end = Time::realtimeSinceStartup() + seconds;
        return {[end] { return Time::realtimeSinceStartup() >= end; }};
    }
};

// Until the condition reads true, tested once per frame from the next frame on.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    Routine::WaitAwaiter operator co_await() const { return {condition}; }
};

// While the condition reads true.
struct WaitWhile {
    std::function<bool()> condition;
    explicit WaitWhile(std::function<bool()> c) : condition(std::move(c)) {}
    Routine::WaitAwaiter operator co_await() const {
        return {[c = condition] { return !c(); }};
    }
};

// The next frame.
struct NextFrame {
    Routine::WaitAwaiter operator co_await() const { return {nullptr}; }
};

// A wait object that callers derive from.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool KeepWaiting() = 0;
};

} // namespace engine
