// The Google Play Games SDK behind a small interface, and its stand-in.
//
// Main thread only; the stand-in answers at once with what it is given.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine::sdk {

enum class SignInStatus { Success = 0, InternalError = 1, Canceled = 2 };

class IPlayGamesSdk {
public:
    virtual ~IPlayGamesSdk() = default;
    virtual void SetDebugLogEnabled(bool on) = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual void ManuallyAuthenticate(std::function<void(SignInStatus)> callback) = 0;
    virtual std::string GetUserId() const = 0;
    // Gives the server-side access code, or none.
    virtual void RequestServerSideAccess(bool forceRefreshToken,
                                         std::function<void(std::optional<std::string>)> callback) = 0;

    static IPlayGamesSdk& Current();
    // Installs `sdk`; null puts a fresh stand-in back.
    static void SetCurrent(std::shared_ptr<IPlayGamesSdk> sdk);
};

class StandInPlayGamesSdk : public IPlayGamesSdk {
public:
    void SetDebugLogEnabled(bool on) override { debugLog = on; }
    bool IsAuthenticated() const override { return authenticated; }
    void ManuallyAuthenticate(std::function<void(SignInStatus)> callback) override {
        ++manualAuthentications;
        if (signInStatus == SignInStatus::Success) authenticated = true;
        if (callback) callback(signInStatus);
    }
    std::string GetUserId() const override { return userId; }
    void RequestServerSideAccess(bool forceRefreshToken,
                                 std::function<void(std::optional<std::string>)> callback) override {
        lastForceRefresh = forceRefreshToken;
        if (callback) callback(serverAuthCode);
    }

    // Answers.
    bool authenticated = false;
    SignInStatus signInStatus = SignInStatus::Success;
    std::string userId = "g10001";
    std::optional<std::string> serverAuthCode = std::string("stand-in-auth-code");

    // Record.
    bool debugLog = false;
    int manualAuthentications = 0;
    std::optional<bool> lastForceRefresh;
};

} // namespace engine::sdk
