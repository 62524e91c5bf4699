// Facebook and Google Play Games log-in, the Facebook app link and link share.
//
// Main thread only, SDK callbacks included. A log-in reports a non-empty text (user id, access token or
// server access code) on success and the empty text on failure; a failed or cancelled share calls nothing.
// One callback slot serves Facebook log-ins: the latest request takes over the result of an earlier one.
#pragma once

#include "base/Callback.h"
#include "engine/core/Behaviour.h"
#include "engine/sdk/FacebookSdk.h"

#include <cstdint>
#include <optional>
#include <string>

class SocialNetworkConnector : public engine::Behaviour {
public:
    struct JsonObject {
        int32_t act = 0;
        int32_t err = 0;
        bool didComplete = false;
        bool supportGP = false;
        std::string ext;
    };

    // Initialises the SDK when needed and activates the app (after initialisation, whatever its outcome).
    static void FBInitAndActivateApp();
    static void LoginFacebook(ZorvaHot::Callback<std::string> resultCallback);
    static void LoginFacebook(ZorvaHot::Callback<std::string> resultCallback, bool requireToken);
    static void GetFacebookAppLinkData(ZorvaHot::Callback<std::string> resultCallback);
    static void InviteFacebookFriends(const std::string& url, const std::string& imgUrl,
                                      ZorvaHot::Callback<std::string> resultCallback);
    static void LogoutFacebook();
    // Raises engine::FormatException for a contentUrl (or non-empty imgUrl) that is not an absolute URI.
    static void ShareToFacebook(const std::string& contentUrl, const std::string& title, const std::string& des,
                                const std::string& imgUrl, ZorvaHot::Callback<std::string> resultCallback);
    static void LoginGooglePlus(ZorvaHot::Callback<std::string> resultCallback);
    static void LoginGooglePlus(ZorvaHot::Callback<std::string> resultCallback, bool requireAuthCode);
    static void LogoutGooglePlus() {}
    static void CleanGooglePlusAccount() {}

private:
    SocialNetworkConnector() = default;
    static void loginInternal(bool requireToken);
    static void TriggerFBCallback(const std::optional<engine::sdk::FacebookAccessToken>& accessToken,
                                  bool requireToken);
    static void GetAppLinkDataInternal(ZorvaHot::Callback<std::string> resultCallback);
    static void TransmitTokenInfo(ZorvaHot::Callback<std::string> resultCallback);
    static void InviteFBFriendsInternal(const std::string& url, const std::string& imgUrl,
                                        ZorvaHot::Callback<std::string> resultCallback) {}
    static void PrintTokenInfo();

    static inline ZorvaHot::Callback<std::string> loginResultCallback;
};
