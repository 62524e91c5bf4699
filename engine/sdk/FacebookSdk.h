// The Facebook SDK behind a small interface, and its stand-in.
//
// Main thread only. The stand-in answers at once with what it is given (init outcome, log-in result, app
// link, share result); with `holdLogins` set it keeps log-in requests pending until CompleteLogin.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::sdk {

struct FacebookAccessToken {
    std::string TokenString;
    std::string UserId;
};

struct FacebookLoginResult {
    std::optional<FacebookAccessToken> AccessToken;
    std::string Error;
    std::string RawResult;
    bool Cancelled = false;
};

struct FacebookAppLinkResult {
    std::string TargetUrl;
    std::string RawResult;
};

struct FacebookShareResult {
    std::string Error;
    bool Cancelled = false;
    std::string RawResult;
};

class IFacebookSdk {
public:
    using LoginCallback = std::function<void(std::shared_ptr<const FacebookLoginResult>)>;
    using AppLinkCallback = std::function<void(std::shared_ptr<const FacebookAppLinkResult>)>;
    using ShareCallback = std::function<void(std::shared_ptr<const FacebookShareResult>)>;

    virtual ~IFacebookSdk() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Init(std::function<void()> onInitComplete) = 0;
    virtual void ActivateApp() = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void LogOut() = 0;
    // A null result is the SDK giving no result at all.
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback callback) = 0;
    virtual std::optional<FacebookAccessToken> CurrentAccessToken() const = 0;
    virtual void GetAppLink(AppLinkCallback callback) = 0;
    virtual void ShareLink(const std::string& contentUrl, const std::string& contentTitle,
                           const std::string& contentDescription, const std::optional<std::string>& photoUrl,
                           ShareCallback callback) = 0;

    static IFacebookSdk& Current();
    // Installs `sdk`; null puts a fresh stand-in back.
    static void SetCurrent(std::shared_ptr<IFacebookSdk> sdk);
};

class StandInFacebookSdk : public IFacebookSdk {
public:
    struct Share {
        std::string contentUrl, title, description;
        std::optional<std::string> photoUrl;
    };

    bool IsInitialized() const override { return initialized; }
    void Init(std::function<void()> onInitComplete) override;
    void ActivateApp() override { ++activations; }
    bool IsLoggedIn() const override { return loggedIn; }
    void LogOut() override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback callback) override;
    std::optional<FacebookAccessToken> CurrentAccessToken() const override { return currentToken; }
    void GetAppLink(AppLinkCallback callback) override;
    void ShareLink(const std::string& contentUrl, const std::string& contentTitle,
                   const std::string& contentDescription, const std::optional<std::string>& photoUrl,
                   ShareCallback callback) override;

    // Answers the pending log-in request `index` (in the order asked) with `result`.
    void CompleteLogin(size_t index, std::shared_ptr<const FacebookLoginResult> result);

    // Answers.
    bool initSucceeds = true;
    bool holdLogins = false;
    std::shared_ptr<const FacebookLoginResult> loginResult = std::make_shared<FacebookLoginResult>(
        FacebookLoginResult{FacebookAccessToken{"stand-in-token", "10001"}, "", "{\"access_token\":\"stand-in-token\"}"});
    std::shared_ptr<const FacebookAppLinkResult> appLinkResult;
    std::shared_ptr<const FacebookShareResult> shareResult =
        std::make_shared<FacebookShareResult>(FacebookShareResult{"", false, "{\"postId\":\"1\"}"});

    // Record.
    bool initialized = false;
    bool loggedIn = false;
    std::optional<FacebookAccessToken> currentToken;
    int initCalls = 0;
    int activations = 0;
    int logouts = 0;
    std::vector<std::vector<std::string>> loginPermissions;
    std::vector<Share> shares;
    std::vector<LoginCallback> pendingLogins;
};

} // namespace engine::sdk
