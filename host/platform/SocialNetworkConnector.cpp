/*
 * Runs log-ins, link shares and app link requests through the Facebook and Play Games SDKs and
 * turns their results into one text for the caller's callback. A Facebook log-in stores its
 * callback in a static slot, initialises the SDK if needed, ends an earlier session, asks for
 * permission and then reports through TriggerFBCallback. The other requests carry their callback
 * inside the lambda handed to the SDK, so they do not replace one another's. Failures of a log-in
 * end in an empty text, while a share that fails stays silent.
 */
#include "host/platform/SocialNetworkConnector.h"

#include "base/Logger.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/sdk/PlayGamesSdk.h"

#include <exception>
#include <regex>

namespace {
using engine::sdk::FacebookAccessToken;
using engine::sdk::FacebookLoginResult;

// Both accessors ask for the current SDK at each use, so no reference to it is kept between calls
// or captured by a lambda.
engine::sdk::IFacebookSdk& Fb() { return engine::sdk::IFacebookSdk::Current(); }
engine::sdk::IPlayGamesSdk& Gpg() { return engine::sdk::IPlayGamesSdk::Current(); }

// An absolute URI: a scheme, ":" and something after it.
const std::string& CheckUri(const std::string& text) {
    // The whole text must match, so a space anywhere after the colon fails. For example "ab:1"
    // passes with the scheme "ab", while "pics/1.png" has no colon and raises. The result refers
    // to the argument, which must outlive it.
    static const std::regex absolute(R"(^[A-Za-z][A-Za-z0-9+.\-]*:[^\s]+$)");
    if (!std::regex_match(text, absolute))
        throw engine::FormatException("Invalid URI: The format of the URI could not be determined.");
    return text;
}

const char* B(bool v) { return v ? "True" : "False"; }

// The SDK's raw result with every access token it carries replaced by "***": the log line keeps its
// shape, the secret stays out of the log.
std::string MaskTokens(std::string raw, const FacebookLoginResult& result) {
    // The SDK's current token may differ from the one in the result, and the raw text could hold
    // either, so both are searched for.
    std::vector<std::string> tokens;
    if (result.AccessToken) tokens.push_back(result.AccessToken->TokenString);
    if (auto current = Fb().CurrentAccessToken()) tokens.push_back(current->TokenString);
    for (const auto& t : tokens) {
        // An empty token would match at every position, and the loop below would insert stars
        // without end.
        if (t.empty()) continue;
        // The search resumes behind the three stars, so they are never scanned again. With the
        // token "abc", "id=abc;abc" becomes "id=***;abc" after the match at 3, and the search goes
        // on from 6 and finds the second at 7.
        for (size_t at = raw.find(t); at != std::string::npos; at = raw.find(t, at + 3)) raw.replace(at, t.size(), "***");
    }
    // A second pass catches tokens that neither object holds, by the member name in any letter
    // case: "access_token":"xyz" becomes "access_token":"***". Group 1 keeps everything up to the
    // opening quote of the value.
    static const std::regex tokenMember(R"re(("[^"]*token[^"]*"\s*:\s*")[^"]*")re", std::regex::icase);
    return std::regex_replace(raw, tokenMember, "$1***\"");
}

// Calls the stored log-in callback, when one is stored, from a copy: it may start another log-in, which
// replaces it.
void DeliverLogin(const ZorvaHot::Callback<std::string>& stored, const std::string& result) {
    if (!stored) return;
    auto callback = stored;
    callback(result);
}

// Runs `then` once the SDK is initialised, initialising it first when needed; `then` runs whatever the
// outcome of the initialisation.
void EnsureInitialized(std::function<void()> then) {
    // When the SDK is ready `then` runs before this returns; otherwise it runs when the SDK calls
    // back.
    if (Fb().IsInitialized()) {
        then();
        return;
    }
    Fb().Init(std::move(then));
}
} // namespace

void SocialNetworkConnector::FBInitAndActivateApp() {
    if (Fb().IsInitialized()) {
        Fb().ActivateApp();
        return;
    }
    Fb().Init([] { Fb().ActivateApp(); });
}

void SocialNetworkConnector::LoginFacebook(ZorvaHot::Callback<std::string> resultCallback) {
    LoginFacebook(std::move(resultCallback), false);
}

void SocialNetworkConnector::LoginFacebook(ZorvaHot::Callback<std::string> resultCallback, bool requireToken) {
    // Stored before the branch because both paths read the callback from the slot. The lambda
    // below captures only requireToken, so if another log-in is requested during initialisation,
    // the newer callback gets the result.
    loginResultCallback = std::move(resultCallback);
    if (Fb().IsInitialized()) {
        loginInternal(requireToken);
        return;
    }
    Logger::Log("Initialize facebook ");
    Fb().Init([requireToken] {
        // The callback of Init does not itself mean success, so the state is asked again.
        if (Fb().IsInitialized()) {
            Logger::Log("Initialize facebook success");
            Fb().ActivateApp();
            loginInternal(requireToken);
        } else {
            Logger::Log("Initialize facebook failed");
            DeliverLogin(loginResultCallback, "");
        }
    });
}

void SocialNetworkConnector::loginInternal(bool requireToken) {
    // Without a callback there is nobody to report to, so neither the log-out nor the permission
    // request takes place.
    if (!loginResultCallback) return;
    // An earlier session is ended first because the fallback below reads the SDK's current token,
    // which an old session could otherwise supply.
    if (Fb().IsInitialized() && Fb().IsLoggedIn()) LogoutFacebook();
    Logger::Log("loginInternal LogInWithReadPermissions ");
    try {
        Fb().LogInWithReadPermissions({"public_profile"}, [requireToken](std::shared_ptr<const FacebookLoginResult> result) {
            try {
                Logger::Log("loginInternal LogInWithReadPermissions call back called");
                Logger::Log("loginInternal 1");
                // A token counts only when the result carries no error; anything else goes to the
                // fallback.
                if (result && result->AccessToken && result->Error.empty()) {
                    Logger::Log("loginInternal 3");
                    TriggerFBCallback(result->AccessToken, requireToken);
                    return;
                }
                // Asking first spares the masking work when no logger would take the line.
                if (Logger::Available()) {
                    if (result)
                        Logger::Log(std::string("loginInternal 2 result.AccessToken is null? ") +
                                    B(!result->AccessToken) + ", result.error=" + result->Error +
                                    ", result.RawResult=" + MaskTokens(result->RawResult, *result));
                    else
                        Logger::Log("loginInternal 2 result is null");
                }
                // The SDK's current token decides here, even after a null result or an error: if
                // there is one the log-in is reported as successful, if not as failed.
                TriggerFBCallback(Fb().CurrentAccessToken(), requireToken);
            } catch (const std::exception&) {
                Logger::Log("loginInternal 4");
                TriggerFBCallback(std::nullopt, requireToken);
            }
        });
    } catch (const std::exception&) {
        Logger::Log("loginInternal 5");
        TriggerFBCallback(std::nullopt, requireToken);
    }
}

void SocialNetworkConnector::TriggerFBCallback(const std::optional<FacebookAccessToken>& accessToken,
                                               bool requireToken) {
    if (accessToken) {
        Logger::Log("TriggerFBCallback 2");
        // The caller gets one text either way: the token when it asked for it, the user id
        // otherwise.
        DeliverLogin(loginResultCallback, requireToken ? accessToken->TokenString : accessToken->UserId);
    } else {
        Logger::Log("TriggerFBCallback 1");
        DeliverLogin(loginResultCallback, "");
    }
}

void SocialNetworkConnector::GetFacebookAppLinkData(ZorvaHot::Callback<std::string> resultCallback) {
    EnsureInitialized([cb = std::move(resultCallback)] { GetAppLinkDataInternal(cb); });
}

void SocialNetworkConnector::GetAppLinkDataInternal(ZorvaHot::Callback<std::string> resultCallback) {
    Fb().GetAppLink([cb = std::move(resultCallback)](std::shared_ptr<const engine::sdk::FacebookAppLinkResult> r) {
        // A missing callback ends the request quietly; a null result is reported as an empty text,
        // the same as an empty target.
        if (!cb) return;
        cb(r ? r->TargetUrl : std::string());
    });
}

void SocialNetworkConnector::InviteFacebookFriends(const std::string& url, const std::string& imgUrl,
                                                   ZorvaHot::Callback<std::string> resultCallback) {
    if (!Fb().IsInitialized()) Fb().Init(nullptr);
}

void SocialNetworkConnector::LogoutFacebook() {
    if (Fb().IsInitialized() && Fb().IsLoggedIn()) Fb().LogOut();
}

void SocialNetworkConnector::ShareToFacebook(const std::string& contentUrl, const std::string& title,
                                             const std::string& des, const std::string& imgUrl,
                                             ZorvaHot::Callback<std::string> resultCallback) {
    // Both addresses are checked before the SDK is called, so a malformed one raises to the caller
    // and nothing is shared. An empty imgUrl is not checked and means no photo.
    const std::string& content = CheckUri(contentUrl);
    std::optional<std::string> photo;
    if (!imgUrl.empty()) photo = CheckUri(imgUrl);
    Fb().ShareLink(content, title, des, photo,
                   [cb = std::move(resultCallback)](std::shared_ptr<const engine::sdk::FacebookShareResult> r) {
                       if (!r) return;
                       Logger::Log("ShareToFacebook " + r->RawResult);
                       // An empty raw result counts as a failure too, so the callback never
                       // receives an empty text from a share.
                       if (!r->Error.empty() || r->Cancelled || r->RawResult.empty()) return;
                       if (cb) cb(r->RawResult);
                   });
}

void SocialNetworkConnector::LoginGooglePlus(ZorvaHot::Callback<std::string> resultCallback) {
    LoginGooglePlus(std::move(resultCallback), false);
}

void SocialNetworkConnector::LoginGooglePlus(ZorvaHot::Callback<std::string> resultCallback, bool requireAuthCode) {
    // Returns before the SDK is touched, so the code below can call resultCallback without testing
    // it.
    if (!resultCallback) return;
    Gpg().SetDebugLogEnabled(true);
    // Shared by the signed-in path and the sign-in callback. It holds its own copy of the callback
    // because the sign-in may finish after this method has returned.
    auto success = [resultCallback, requireAuthCode] {
        if (requireAuthCode) TransmitTokenInfo(resultCallback);
        else resultCallback(Gpg().GetUserId());
    };
    if (Gpg().IsAuthenticated()) {
        engine::Debug::Log("[GPGSTEST] authenticated=true");
        success();
        return;
    }
    engine::Debug::Log("[GPGSTEST] authenticated=false");
    Gpg().ManuallyAuthenticate([resultCallback, success](engine::sdk::SignInStatus status) {
        switch (status) {
        case engine::sdk::SignInStatus::Success:
            engine::Debug::Log("[GPGSTEST] LOGIN Success");
            success();
            return;
        case engine::sdk::SignInStatus::InternalError: engine::Debug::Log("[GPGSTEST] LOGIN InternalError"); break;
        case engine::sdk::SignInStatus::Canceled: engine::Debug::Log("[GPGSTEST] LOGIN Canceled"); break;
        }
        // Every status except Success arrives here, a value outside the listed ones included,
        // since the switch has no default.
        resultCallback("");
    });
}

// The access code goes to the callback only, never to a log.
void SocialNetworkConnector::TransmitTokenInfo(ZorvaHot::Callback<std::string> resultCallback) {
    Gpg().RequestServerSideAccess(/*forceRefreshToken=*/true, [cb = std::move(resultCallback)](std::optional<std::string> code) {
        // No code becomes an empty text, which the caller reads as a failed log-in.
        if (cb) cb(code.value_or(""));
    });
}

void SocialNetworkConnector::PrintTokenInfo() {
    engine::Debug::Log("[GPGSTEST] PrintTokenInfo userid=" + Gpg().GetUserId());
    Gpg().RequestServerSideAccess(/*forceRefreshToken=*/true, [](std::optional<std::string>) {});
}
