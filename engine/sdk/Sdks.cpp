// The current SDK of each kind and the stand-ins' behaviour that does not fit in their headers.
#include "engine/sdk/AttributionSdk.h"
#include "engine/sdk/FacebookSdk.h"
#include "engine/sdk/FirebaseSdk.h"
#include "engine/sdk/PlayGamesSdk.h"

#include "engine/tasks/ThreadPool.h"

#include <mutex>
#include <stdexcept>

namespace engine::sdk {
namespace {
template <class I, class StandIn>
struct Slot {
    std::mutex mutex;
    std::shared_ptr<I> sdk;
    // Returns a shared pointer, so a caller that keeps it can go on using the SDK after Set has
    // replaced it.
    std::shared_ptr<I> Get() {
        std::lock_guard lock(mutex);
        if (!sdk) sdk = std::make_shared<StandIn>();
        return sdk;
    }
    void Set(std::shared_ptr<I> s) {
        std::lock_guard lock(mutex);
        sdk = s ? std::move(s) : std::make_shared<StandIn>();
    }
};

// The function-local static is built on first use, which keeps the slot usable from other static
// initialisers; the three slots below work the same way.
Slot<IAttributionSdk, StandInAttributionSdk>& AttributionSlot() {
    static Slot<IAttributionSdk, StandInAttributionSdk> s;
    return s;
}
Slot<IFirebaseSdk, StandInFirebaseSdk>& FirebaseSlot() {
    static Slot<IFirebaseSdk, StandInFirebaseSdk> s;
    return s;
}
Slot<IFacebookSdk, StandInFacebookSdk>& FacebookSlot() {
    static Slot<IFacebookSdk, StandInFacebookSdk> s;
    return s;
}
Slot<IPlayGamesSdk, StandInPlayGamesSdk>& PlayGamesSlot() {
    static Slot<IPlayGamesSdk, StandInPlayGamesSdk> s;
    return s;
}
} // namespace

// The main-thread SDKs hand out a reference; the slot keeps the SDK alive until it is replaced.
IAttributionSdk& IAttributionSdk::Current() { return *AttributionSlot().Get(); }
void IAttributionSdk::SetCurrent(std::shared_ptr<IAttributionSdk> sdk) { AttributionSlot().Set(std::move(sdk)); }
IFacebookSdk& IFacebookSdk::Current() { return *FacebookSlot().Get(); }
void IFacebookSdk::SetCurrent(std::shared_ptr<IFacebookSdk> sdk) { FacebookSlot().Set(std::move(sdk)); }
IPlayGamesSdk& IPlayGamesSdk::Current() { return *PlayGamesSlot().Get(); }
void IPlayGamesSdk::SetCurrent(std::shared_ptr<IPlayGamesSdk> sdk) { PlayGamesSlot().Set(std::move(sdk)); }
// Hands out shared ownership instead of a reference: callers may be on any thread, and another
// thread could replace the SDK while they use it.
std::shared_ptr<IFirebaseSdk> IFirebaseSdk::Current() { return FirebaseSlot().Get(); }
void IFirebaseSdk::SetCurrent(std::shared_ptr<IFirebaseSdk> sdk) { FirebaseSlot().Set(std::move(sdk)); }

const char* ToString(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavilableMissing: return "UnavilableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "UnavailableOther";
}

StandInFirebaseSdk::StandInFirebaseSdk(std::vector<DependencyStatus> statuses, bool fixCompletes, bool fixThrows)
    : statuses_(std::move(statuses)), fixCompletes_(fixCompletes), fixThrows_(fixThrows) {
    // The check indexes with size() - 1, which would wrap round for an empty list, so there must
    // be at least one status.
    if (statuses_.empty()) statuses_.push_back(DependencyStatus::Available);
}

void StandInFirebaseSdk::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
    DependencyStatus status;
    {
        std::lock_guard lock(mutex_);
        // next_ keeps counting while the index stops at the last entry: with two statuses, calls
        // one, two and three read indexes 0, 1 and 1.
        status = statuses_[std::min(next_, statuses_.size() - 1)];
        ++next_;
    }
    ++checks;
    // The status was picked on the calling thread, so statuses follow the order of the calls even
    // if the pool runs the continuations in another order.
    ThreadPool::QueueUserWorkItem([status, c = std::move(continuation)] {
        if (c) c(status);
    });
}

void StandInFirebaseSdk::FixDependenciesAsync(std::function<void(bool completed)> continuation) {
    // Counted before the possible throw, so a refused fix is included; in that case the exception
    // reaches the caller and the continuation never runs.
    ++fixes;
    if (fixThrows_) throw std::runtime_error("fix dependencies refused");
    ThreadPool::QueueUserWorkItem([done = fixCompletes_, c = std::move(continuation)] {
        if (c) c(done);
    });
}

// Runs the completion callback whether or not initialisation succeeded; the outcome has to be read
// from IsInitialized.
void StandInFacebookSdk::Init(std::function<void()> onInitComplete) {
    ++initCalls;
    if (initSucceeds) initialized = true;
    if (onInitComplete) onInitComplete();
}

void StandInFacebookSdk::LogOut() {
    ++logouts;
    loggedIn = false;
    currentToken.reset();
}

void StandInFacebookSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                  LoginCallback callback) {
    loginPermissions.push_back(permissions);
    // Stored even when it is answered at once, so held and immediate log-ins share the path
    // through CompleteLogin and an index always matches the order of asking.
    pendingLogins.push_back(std::move(callback));
    if (!holdLogins) CompleteLogin(pendingLogins.size() - 1, loginResult);
}

void StandInFacebookSdk::CompleteLogin(size_t index, std::shared_ptr<const FacebookLoginResult> result) {
    if (index >= pendingLogins.size() || !pendingLogins[index]) return;
    // Emptying the entry instead of erasing it keeps later indexes valid and makes a second
    // completion of the same request do nothing. Moving the callback out first also lets it ask
    // for another log-in, which may reallocate the vector.
    auto callback = std::exchange(pendingLogins[index], nullptr);
    // Only a token without error or cancellation logs in. Any other result, null included, leaves
    // an earlier log-in as it was and is still passed to the callback.
    if (result && result->AccessToken && result->Error.empty() && !result->Cancelled) {
        loggedIn = true;
        currentToken = result->AccessToken;
    }
    callback(std::move(result));
}

void StandInFacebookSdk::GetAppLink(AppLinkCallback callback) {
    // appLinkResult starts out null, so the callback must expect a null result until one has been
    // set.
    if (callback) callback(appLinkResult);
}

void StandInFacebookSdk::ShareLink(const std::string& contentUrl, const std::string& contentTitle,
                                   const std::string& contentDescription, const std::optional<std::string>& photoUrl,
                                   ShareCallback callback) {
    shares.push_back({contentUrl, contentTitle, contentDescription, photoUrl});
    if (callback) callback(shareResult);
}

} // namespace engine::sdk
