#include "PlatformTestEnvironment.h"

#include "engine/core/Errors.h"
#include "host/platform/AndroidNativeBridge.h"
#include "host/platform/IosNativeBridge.h"
#include "host/platform/SocialNetworkConnector.h"
#include "host/platform/SocialNetworkConnector_Split.h"

namespace {
using engine::sdk::FacebookAccessToken;
using engine::sdk::FacebookLoginResult;
using engine::sdk::SignInStatus;

class SocialTest : public PlatformTest {
protected:
    // The list is captured by reference and must outlive the callback, which matters for log-ins
    // that are held and completed later.
    ZorvaHot::Callback<std::string> Collect(std::vector<std::string>& into) {
        return [&into](std::string s) { into.push_back(s); };
    }
    // The raw text is the same for each result, so cases differ only in token, error and cancel
    // flag.
    static std::shared_ptr<const FacebookLoginResult> Result(std::optional<FacebookAccessToken> token,
                                                             std::string error = {}, bool cancelled = false) {
        return std::make_shared<FacebookLoginResult>(FacebookLoginResult{std::move(token), std::move(error), "{}", cancelled});
    }
    std::vector<std::string> results;
};

TEST_F(SocialTest, StartUpInitialisesOnceAndActivates) {
    SocialNetworkConnector::FBInitAndActivateApp();
    SocialNetworkConnector::FBInitAndActivateApp();
    // The second call finds the SDK initialised and skips that step but activates again, hence one
    // and two.
    EXPECT_EQ(facebook->initCalls, 1);
    EXPECT_EQ(facebook->activations, 2);

    auto failing = std::make_shared<engine::sdk::StandInFacebookSdk>();
    failing->initSucceeds = false;
    engine::sdk::IFacebookSdk::SetCurrent(failing);
    SocialNetworkConnector::FBInitAndActivateApp();
    // Activation follows even when initialising fails.
    EXPECT_EQ(failing->activations, 1); // whatever the outcome
}

TEST_F(SocialTest, FacebookLogInGivesTheUserIdOrTheToken) {
    facebook->loginResult = Result(FacebookAccessToken{"tok-1", "u-1"});
    SocialNetworkConnector::LoginFacebook(Collect(results));
    SocialNetworkConnector::LoginFacebook(Collect(results), /*requireToken=*/true);
    // The callback gets the user id by default and the access token when requireToken is set.
    EXPECT_EQ(results, (std::vector<std::string>{"u-1", "tok-1"}));
    EXPECT_EQ(facebook->loginPermissions.front(), std::vector<std::string>{"public_profile"});
    EXPECT_EQ(facebook->logouts, 1); // the second log-in logs the first user out first
    EXPECT_TRUE(log.Contains("Initialize facebook success"));
    EXPECT_TRUE(log.Contains("loginInternal 3"));
}

TEST_F(SocialTest, FacebookLogInFailures) {
    struct Case {
        const char* name;
        // Null stands for an SDK that calls back without a result object.
        std::shared_ptr<const FacebookLoginResult> result;
        std::optional<FacebookAccessToken> earlierToken;
        std::string expected;
    };
    // An error text outweighs a token in the same result. A cancelled log-in falls back on the
    // token the SDK still holds, so the last row reports u-old instead of an empty string.
    const Case cases[] = {
        {"cancelled, no earlier token", Result(std::nullopt, "", true), std::nullopt, ""},
        {"error text", Result(FacebookAccessToken{"t", "u"}, "denied"), std::nullopt, ""},
        {"no result at all", nullptr, std::nullopt, ""},
        {"cancelled with a current token", Result(std::nullopt, "", true), FacebookAccessToken{"old", "u-old"}, "u-old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sdk = std::make_shared<engine::sdk::StandInFacebookSdk>();
        // Marked as initialised so that each row tests the log-in alone.
        sdk->initialized = true;
        sdk->currentToken = c.earlierToken;
        sdk->loginResult = c.result;
        engine::sdk::IFacebookSdk::SetCurrent(sdk);
        results.clear();
        SocialNetworkConnector::LoginFacebook(Collect(results));
        EXPECT_EQ(results, std::vector<std::string>{c.expected});
    }
}

TEST_F(SocialTest, FailedInitialisationReportsAtOnce) {
    facebook->initSucceeds = false;
    SocialNetworkConnector::LoginFacebook(Collect(results));
    EXPECT_EQ(results, std::vector<std::string>{""});
    EXPECT_TRUE(facebook->loginPermissions.empty());
    EXPECT_TRUE(log.Contains("Initialize facebook failed"));
}

TEST_F(SocialTest, LogInWithoutCallbackAttemptsNothing) {
    SocialNetworkConnector::LoginFacebook(nullptr);
    EXPECT_TRUE(facebook->loginPermissions.empty());
}

TEST_F(SocialTest, TheLatestLogInTakesOverTheResult) {
    // Held log-ins stay open until they are completed by index, which lets two of them overlap.
    facebook->holdLogins = true;
    std::vector<std::string> first, second;
    SocialNetworkConnector::LoginFacebook(Collect(first));
    SocialNetworkConnector::LoginFacebook(Collect(second));
    // Completing the first log-in answers the second caller, because the later callback has taken
    // the place of the earlier one. The first caller hears nothing, so code that waits for each
    // answer must not start two at once.
    facebook->CompleteLogin(0, Result(FacebookAccessToken{"t", "u-first"}));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"u-first"});
}

TEST_F(SocialTest, AppLinkAndShare) {
    // No link has been set yet, and the callback still runs, with an empty string.
    SocialNetworkConnector::GetFacebookAppLinkData(Collect(results));
    facebook->appLinkResult = std::make_shared<engine::sdk::FacebookAppLinkResult>(
        engine::sdk::FacebookAppLinkResult{"https://game.example/invite", "{}"});
    SocialNetworkConnector::GetFacebookAppLinkData(Collect(results));
    EXPECT_EQ(results, (std::vector<std::string>{"", "https://game.example/invite"}));

    results.clear();
    SocialNetworkConnector::ShareToFacebook("https://game.example", "T", "D", "", Collect(results));
    ASSERT_EQ(facebook->shares.size(), 1u);
    // An empty photo address is turned into no value instead of being passed on as an address.
    EXPECT_FALSE(facebook->shares[0].photoUrl);
    EXPECT_EQ(results, std::vector<std::string>{"{\"postId\":\"1\"}"});

    // In turn: cancelled, an error text, and neither of them but an empty raw result, which counts
    // as a failure too.
    for (auto r : {engine::sdk::FacebookShareResult{"", true, "{}"}, engine::sdk::FacebookShareResult{"err", false, "{}"},
                   engine::sdk::FacebookShareResult{"", false, ""}}) {
        facebook->shareResult = std::make_shared<engine::sdk::FacebookShareResult>(r);
        SocialNetworkConnector::ShareToFacebook("https://game.example", "T", "D", "https://img.example/a.png",
                                                Collect(results));
    }
    EXPECT_EQ(results.size(), 1u); // failed and cancelled shares call nothing
    EXPECT_THROW(SocialNetworkConnector::ShareToFacebook("not a uri", "T", "D", "", Collect(results)),
                 engine::FormatException);
    // One successful and three failed shares make four; the malformed address raised its error
    // before the SDK was called.
    EXPECT_EQ(facebook->shares.size(), 4u);
}

TEST_F(SocialTest, PlayGamesLogIn) {
    struct Case {
        const char* name;
        bool authenticated;
        SignInStatus status;
        bool requireAuthCode;
        std::optional<std::string> code;
        std::string expected;
    };
    // The first row has a code but asks for the user id, so the code must not be reported. The
    // third is signed in, yet fails because the code it asks for is absent.
    const Case cases[] = {
        {"already authenticated, user id", true, SignInStatus::Success, false, "c", "g10001"},
        {"manual success, auth code", false, SignInStatus::Success, true, "code-9", "code-9"},
        {"authenticated, no auth code", true, SignInStatus::Success, true, std::nullopt, ""},
        {"cancelled", false, SignInStatus::Canceled, false, "c", ""},
        {"internal error", false, SignInStatus::InternalError, true, "c", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sdk = std::make_shared<engine::sdk::StandInPlayGamesSdk>();
        sdk->authenticated = c.authenticated;
        sdk->signInStatus = c.status;
        sdk->serverAuthCode = c.code;
        engine::sdk::IPlayGamesSdk::SetCurrent(sdk);
        results.clear();
        SocialNetworkConnector::LoginGooglePlus(Collect(results), c.requireAuthCode);
        EXPECT_EQ(results, std::vector<std::string>{c.expected});
        EXPECT_TRUE(sdk->debugLog);
        // A player who is already authenticated must not be sent through the manual sign-in, so it
        // is expected once only for the others.
        EXPECT_EQ(sdk->manualAuthentications, c.authenticated ? 0 : 1);
    }
    // The log is not cleared between rows, so these two checks cover the whole table.
    EXPECT_TRUE(log.Contains("[GPGSTEST] LOGIN Canceled"));
    EXPECT_FALSE(log.Contains("code-9")); // the access code goes to no log
}

TEST_F(SocialTest, GameCenterAlwaysFails) {
    SocialNetworkConnector_Split::LoginGameCenter(Collect(results));
    EXPECT_EQ(results, std::vector<std::string>{""});
    std::vector<std::pair<std::string, std::string>> got;
    // The callback still runs, with an empty first text and a JSON text whose fields are all empty
    // or zero, so a caller can parse it as usual.
    SocialNetworkConnector_Split::LoginGameCenterWithVerificationSignature(
        [&](std::string a, std::string b) { got.emplace_back(a, b); }, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "");
    EXPECT_EQ(got[0].second, "{\"PublicKeyUrl\":\"\",\"Signature\":\"\",\"Salt\":\"\",\"Timestamp\":0,\"Error\":\"\","
                             "\"PlayerId\":\"\",\"TeamPlayerId\":\"\",\"GamePlayerId\":\"\"}");
    EXPECT_TRUE(log.Contains("LoginGameCenterWithVerificationSignature 0 useFetchApi = False"));
    // A null callback is accepted here; the call is still logged.
    SocialNetworkConnector_Split::LoginGameCenterWithVerificationSignature(nullptr, true);
    EXPECT_TRUE(log.Contains("LoginGameCenterWithVerificationSignature 1"));
}

TEST_F(SocialTest, ShareBridgesPassTheirArgumentsInOrder) {
    std::vector<engine::JavaArgs> calls;
    auto record = [&calls](const engine::JavaArgs& a) -> engine::JavaValue {
        calls.push_back(a);
        return {};
    };
    engine::JavaRegistry::Define("com.zorvagames.TwitterBridge").staticMethods["ShareToTwitter"] = record;
    engine::JavaRegistry::Define("com.zorvagames.WXBridge").staticMethods["WechatShareLink"] = record;
    // Defining a class a second time keeps what it has: the link method added above is still
    // called below.
    engine::JavaRegistry::Define("com.zorvagames.WXBridge").staticMethods["WechatSharePicture"] = record;

    AndroidNativeBridge::SocialNetWorkConnector_ShareToTwitter("img.png", "desc");
    AndroidNativeBridge::PlatformUtilies_ShareToWechat("T", "", "L", true);
    ScratchFolder::Write(folder / "pic.jpg", {1, 2, 3});
    AndroidNativeBridge::PlatformUtilies_SharePictureToWechat(folder / "pic.jpg", "", false, 80);
    using Bytes = std::vector<uint8_t>;
    ASSERT_EQ(calls.size(), 3u);
    // The order is turned round: the caller gives the picture first, while Java gets the
    // description first.
    EXPECT_EQ(calls[0], (engine::JavaArgs{std::string("desc"), std::string("img.png")}));
    // These texts travel as two-byte units with the high byte first, so T becomes 0, T, and the
    // empty one goes as no value. The Twitter call above passes plain strings.
    EXPECT_EQ(calls[1], (engine::JavaArgs{Bytes{0, 'T'}, std::monostate{}, Bytes{0, 'L'}, true}));
    // Java gets the content of the file, not its path.
    EXPECT_EQ(calls[2], (engine::JavaArgs{Bytes{1, 2, 3}, std::monostate{}, false, int32_t{80}}));
    EXPECT_TRUE(log.Contains("called PlatformUtilies_ShareToWechat!"));

    // The bridge reads the file itself, so a missing one raises an I/O error to the caller.
    EXPECT_THROW(AndroidNativeBridge::PlatformUtilies_SharePictureToWechat(folder / "none.jpg", "", false, 80),
                 engine::IOException);
    engine::JavaRegistry::Unregister("com.zorvagames.TwitterBridge");
    EXPECT_THROW(AndroidNativeBridge::SocialNetWorkConnector_ShareToTwitter("i", "d"), engine::JavaException);
    // Counted after the successful and the failing calls, so neither path may leave a handle open.
    EXPECT_EQ(engine::JavaRegistry::OpenHandles(), 0);

    IosNativeBridge::SocialNetworkConnector_ShareToTwitter("i", "d", {"t"});
    EXPECT_TRUE(log.Contains("IosNativeBridge Call SocialNetworkConnector_ShareToTwitter !"));
}

} // namespace
