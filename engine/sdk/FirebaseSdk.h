// The Firebase SDK's dependency check behind a small interface, and its stand-in.
//
// Both operations finish on a pool thread: the continuation runs there, as the SDK's task continuations
// do. The stand-in answers the check with the statuses it is given, in turn (the last one repeating).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::sdk {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavilableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};

const char* ToString(DependencyStatus status);

class IFirebaseSdk {
public:
    virtual ~IFirebaseSdk() = default;
    // Checks and, where it can, fixes the dependencies; `continuation` gets the status.
    virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) = 0;
    // Fixes the dependencies; `continuation` gets whether the fix task completed. May raise when starting.
    virtual void FixDependenciesAsync(std::function<void(bool completed)> continuation) = 0;

    // Callable from any thread.
    static std::shared_ptr<IFirebaseSdk> Current();
    // Installs `sdk`; null puts a fresh stand-in back.
    static void SetCurrent(std::shared_ptr<IFirebaseSdk> sdk);
};

class StandInFirebaseSdk : public IFirebaseSdk {
public:
    explicit StandInFirebaseSdk(std::vector<DependencyStatus> statuses = {DependencyStatus::Available},
                                bool fixCompletes = true, bool fixThrows = false);
    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) override;
    void FixDependenciesAsync(std::function<void(bool completed)> continuation) override;

    std::atomic<int> checks{0};
    std::atomic<int> fixes{0};

private:
    std::mutex mutex_;
    std::vector<DependencyStatus> statuses_;
    size_t next_ = 0;
    bool fixCompletes_;
    bool fixThrows_;
};

} // namespace engine::sdk
