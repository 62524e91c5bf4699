// The generic tester of one SSO URL, and the shared state of one test run over all URLs of a tester type.
//
// `T` derives from SSOTesterBase<T> and has a constructor without arguments; every tester type has its own
// shared state (URL list, tester array, `Testing`) for the life of the process.
//
// Threads: Init, TestUrls, Clear and the queries run on the main thread. Probe outcomes arrive on pool
// threads, and the run's stop timer calls StopTest on a pool thread. Each tester records its outcome under
// its own lock, the first outcome winning; `Finished` is published last (release), so a thread that reads
// it set (acquire) also sees the status, texts and cost. The used marks are touched on the main thread only.
#pragma once

#include "engine/core/Errors.h"
#include "engine/tasks/PoolTimer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHybrid {

enum class TestStatus : int32_t {
    InvalidUrl = 0,
    Pending = 1,
    Timeout = 2,
    Success = 3,
    Error = 4,
};

namespace ssodetail {
// The current UTC time in 100-nanosecond ticks since 0001-01-01.
inline int64_t UtcTicks() {
    constexpr int64_t kEpochTicks = 621355968000000000LL;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return kEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

// An error's full description: its kind and message.
inline std::string Describe(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const engine::Exception& ex) {
        return std::string(ex.Kind()) + ": " + ex.what();
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
    }
    return "Unknown error";
}
} // namespace ssodetail

template <class T>
class SSOTesterBase : public std::enable_shared_from_this<T> {
public:
    using TesterList = std::vector<std::shared_ptr<T>>;

    virtual ~SSOTesterBase() = default;
    SSOTesterBase(const SSOTesterBase&) = delete;
    SSOTesterBase& operator=(const SSOTesterBase&) = delete;

    // ---- one tester ----
    int32_t Index() const { return index_; }
    const std::optional<std::string>& Url() const { return url_; }
    TestStatus Status() const { return status_.load(std::memory_order_acquire); }
    int64_t TickStart() const { return tickStart_.load(std::memory_order_acquire); }
    int64_t TickCost() const { return tickCost_.load(std::memory_order_acquire); }
    std::optional<std::string> Error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    std::optional<std::string> Result() const {
        std::lock_guard lock(mutex_);
        return result_;
    }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    bool Used() const { return used_; }

    virtual bool Passed() const { return Finished() && Status() == TestStatus::Success; }
    virtual std::string TesterName() const = 0;

    // ---- shared state of the tester type ----

    // Keeps the list and makes one new tester per URL. An earlier run is neither stopped nor cleared.
    static void Init(const std::optional<std::vector<std::string>>& urls) {
        auto list = std::make_shared<TesterList>();
        {
            std::lock_guard lock(shared_.mutex);
            shared_.urls = urls.value_or(std::vector<std::string>{});
            shared_.hasUrls = urls.has_value();
        }
        const size_t n = urls ? urls->size() : 0;
        list->reserve(n);
        for (size_t i = 0; i < n; ++i) {
            auto tester = std::make_shared<T>();
            Base(*tester).DoInit(static_cast<int32_t>(i));
            list->push_back(std::move(tester));
        }
        std::lock_guard lock(shared_.mutex);
        shared_.testers = std::move(list);
    }

    // Starts every tester at once and a 12 s window; does nothing while a window is open.
    static void TestUrls() {
        if (shared_.testing.load(std::memory_order_acquire)) return;
        auto list = Testers();
        if (!list || list->empty()) return;
        for (auto& t : *list) {
            Base(*t).Reset();
            Base(*t).StartTest(t->Index());
        }
        engine::PoolTimer::Once(kStopSeconds, [] { StopTest(); });
        shared_.testing.store(true, std::memory_order_release);
    }

    // Stops a run in progress and drops the testers (the URL list is kept).
    static void Clear() {
        if (!Testers()) return;
        StopTest();
        std::lock_guard lock(shared_.mutex);
        shared_.testers.reset();
    }

    static bool Testing() { return shared_.testing.load(std::memory_order_acquire); }

    static bool HasNext() {
        auto list = Testers();
        if (!list) return false;
        if (Testing()) return true;
        return AnyPassedNotUsed();
    }

    // The fastest passed URL not yet used (the lower index on equal costs), marked used; -1 when none.
    static int32_t NextIndex() {
        int64_t bestCost = std::numeric_limits<int64_t>::max();
        int32_t best = -1;
        auto list = Testers();
        if (list) {
            for (auto& t : *list) {
                if (t->Passed() && !t->used_ && t->TickCost() < bestCost) {
                    bestCost = t->TickCost();
                    best = t->Index();
                }
            }
        }
        if (best < 0) return -1;
        (*list)[static_cast<size_t>(best)]->used_ = true;
        return best;
    }

    static void ResetUsedFlags() {
        if (auto list = Testers())
            for (auto& t : *list) t->used_ = false;
    }

    // An index for every call while URLs exist: passed URLs fastest first, again and again; without a
    // passed URL every URL in turn by index.
    static int32_t NextSafeIndex() {
        auto list = Testers();
        if (!list || list->empty()) return -1;
        bool anyPassed = false, anyNotUsed = false, anyPassedNotUsed = false;
        for (auto& t : *list) {
            const bool passed = t->Passed();
            anyPassed |= passed;
            anyNotUsed |= !t->used_;
            anyPassedNotUsed |= passed && !t->used_;
        }
        if (anyPassedNotUsed) return NextIndex();
        if (anyPassed) {
            ResetUsedFlags();
            return NextIndex();
        }
        if (!anyNotUsed) ResetUsedFlags();
        for (auto& t : *list) {
            if (!t->used_) {
                t->used_ = true;
                return t->Index();
            }
        }
        return -1;
    }

    static bool AllFinished() {
        if (auto list = Testers())
            for (auto& t : *list)
                if (!t->Finished()) return false;
        return true;
    }

    static bool AnyPassed() {
        if (auto list = Testers())
            for (auto& t : *list)
                if (t->Passed()) return true;
        return false;
    }

    static bool AnyNotUsed() {
        if (auto list = Testers())
            for (auto& t : *list)
                if (!t->used_) return true;
        return false;
    }

    static bool AnyPassedNotUsed() {
        if (auto list = Testers())
            for (auto& t : *list)
                if (t->Passed() && !t->used_) return true;
        return false;
    }

    static std::vector<int32_t> PassedCollection() {
        std::vector<int32_t> out;
        if (auto list = Testers())
            for (auto& t : *list)
                if (t->Passed()) out.push_back(t->Index());
        return out;
    }

    // The current testers (null before the first Init and after Clear); for the game code and tests.
    static std::shared_ptr<const TesterList> Testers() {
        std::lock_guard lock(shared_.mutex);
        return shared_.testers;
    }

    static constexpr double kStopSeconds = 12.0;

protected:
    SSOTesterBase() = default;

    // The probe URL for an index: the base URL + "ssoGetIP"; none without a list or outside it.
    static std::optional<std::string> GetUrl(int32_t index) {
        std::lock_guard lock(shared_.mutex);
        if (!shared_.hasUrls || index < 0 || static_cast<size_t>(index) >= shared_.urls.size()) return std::nullopt;
        return shared_.urls[static_cast<size_t>(index)] + "ssoGetIP";
    }

    // Starts the probe of Url without blocking; the outcome arrives later through FinishTest.
    virtual void DoStartTest() = 0;
    virtual void DoStopTest() = 0;
    virtual void OnReset() {}
    // Runs once, under the tester's lock, before `Finished` becomes visible.
    virtual void OnFinish() {}

    // Records the outcome once; later outcomes are dropped. Any thread.
    void FinishTest(TestStatus status, std::optional<std::string> error, std::optional<std::string> result) {
        std::lock_guard lock(mutex_);
        if (finished_.load(std::memory_order_acquire)) return;
        tickCost_.store(ssodetail::UtcTicks() - tickStart_.load(std::memory_order_acquire),
                        std::memory_order_release);
        status_.store(status, std::memory_order_release);
        error_ = std::move(error);
        result_ = std::move(result);
        OnFinish();
        finished_.store(true, std::memory_order_release);
    }

    void SetTickCost(int64_t ticks) { tickCost_.store(ticks, std::memory_order_release); }

    // The tester's own lock; a concrete tester may take it for its own state (it is recursive).
    std::recursive_mutex& Lock() const { return mutex_; }

private:
    // The concrete tester's hooks may be protected or private there; call them through the base.
    static SSOTesterBase& Base(T& t) { return static_cast<SSOTesterBase&>(t); }

    void DoInit(int32_t index) {
        index_ = index;
        url_ = GetUrl(index);
    }

    void Reset() {
        {
            std::lock_guard lock(mutex_);
            status_.store(TestStatus::InvalidUrl, std::memory_order_release);
            tickStart_.store(0, std::memory_order_release);
            tickCost_.store(0, std::memory_order_release);
            error_.reset();
            result_.reset();
            finished_.store(false, std::memory_order_release);
            used_ = false;
        }
        OnReset();
    }

    void StartTest(int32_t /*index*/) {
        if (!url_ || url_->empty()) {
            FinishTest(TestStatus::InvalidUrl, "Invalid url", std::nullopt);
            return;
        }
        try {
            // Pending and the start time come first: an answer that comes back at once is never overwritten.
            status_.store(TestStatus::Pending, std::memory_order_release);
            tickStart_.store(ssodetail::UtcTicks(), std::memory_order_release);
            DoStartTest();
        } catch (...) {
            FinishTest(TestStatus::Error, "Exception: " + ssodetail::Describe(std::current_exception()), std::nullopt);
        }
    }

    // Ends a run: stops every tester that is current now, then clears `Testing`.
    static void StopTest() {
        if (!shared_.testing.load(std::memory_order_acquire)) return;
        auto list = Testers();
        if (!list) return;
        for (auto& t : *list) Base(*t).DoStopTest();
        shared_.testing.store(false, std::memory_order_release);
    }

    struct Shared {
        std::atomic<bool> testing{false};
        std::mutex mutex; // guards urls and the tester array pointer, read by the stop timer's thread
        std::vector<std::string> urls;
        bool hasUrls = false;
        std::shared_ptr<TesterList> testers;
    };
    static inline Shared shared_;

    int32_t index_ = -1;
    std::optional<std::string> url_;
    std::atomic<TestStatus> status_{TestStatus::InvalidUrl};
    std::atomic<int64_t> tickStart_{0};
    std::atomic<int64_t> tickCost_{0};
    std::optional<std::string> error_;
    std::optional<std::string> result_;
    std::atomic<bool> finished_{false};
    bool used_ = false;
    mutable std::recursive_mutex mutex_;
};

} // namespace ZorvaHybrid
