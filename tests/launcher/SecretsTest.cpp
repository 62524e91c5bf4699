// The auth key, the Facebook access token and the Play Games server access code never reach the log file
// "_LOG.log" or the engine log, with the log switched on, along every path that handles them: the
// identity store, the launcher's SSO exchange and its reply, and the social log-ins.
#include "base/BaseDefine.h"
#include "base/FileDebug.h"
#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "engine/core/Debug.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/net/Reachability.h"
#include "engine/sdk/AttributionSdk.h"
#include "engine/sdk/FacebookSdk.h"
#include "engine/sdk/PlayGamesSdk.h"
#include "host/platform/SocialNetworkConnector.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/SSOTesterHttpWebRequest.h"
#include "support/FakeSsoServer.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ZorvaHybrid;

namespace {

const std::string kAuthKey = "AUTHKEY-5e3c0d9a-secret";
const std::string kToken = "EAAG-fb-access-token-secret";
const std::string kAuthCode = "4/0AX-play-games-code-secret";

class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestCipher();
        engine::ApplicationConfig config;
        config.appFolder = std::string(ZORVA_SOURCE_DIR) + "/apps/sample";
        config.dataFolder = data_.Path().string();
        config.systemLanguage = engine::SystemLanguage::English;
        engine::Application::Configure(config);
        engine::PlayerPrefs::ResetForTests();
        engine::PlayerPrefs::SetString("DeviceId", "device-1");
        BaseDefine::ResetForTests();
        BaseDefine::IsInitSDK = true;
        engine::sdk::IAttributionSdk::SetCurrent(attribution_);
        engine::sdk::IFacebookSdk::SetCurrent(facebook_);
        engine::sdk::IPlayGamesSdk::SetCurrent(playGames_);
        engine::Debug::SetConsoleOutput(false);
        FileDebug::ResetForTests();
        Logger::ResetForTests();
        Logger::SetDebug(true);
    }
    void TearDown() override {
        engine::Reachability::SetOverride(std::nullopt);
        SSOTesterHttpWebRequest::Clear();
        GlobalManager::ResetForTests();
        HybridErrorPoster::ResetForTests();
        Logger::ResetForTests();
        FileDebug::ResetForTests();
        engine::Debug::SetConsoleOutput(true);
        engine::sdk::IAttributionSdk::SetCurrent(nullptr);
        engine::sdk::IFacebookSdk::SetCurrent(nullptr);
        engine::sdk::IPlayGamesSdk::SetCurrent(nullptr);
        RuntimeData::ResetForTests();
        BaseDefine::ResetForTests();
        engine::PlayerPrefs::ResetForTests();
        engine::Application::ResetForTests();
        BuildSettings::ResetForTests();
    }

    // Every text that was logged: the engine log's lines and the log file.
    std::string Logged() const {
        std::string all;
        for (const auto& e : log_.Entries()) all += e.text + "\n" + e.context + "\n";
        const std::string file = FileDebug::FILEPATH();
        if (!file.empty() && std::filesystem::exists(file)) {
            auto bytes = ScratchFolder::Read(file);
            all.append(bytes.begin(), bytes.end());
        }
        return all;
    }
    void ExpectNoSecret(const std::string& secret) const {
        const std::string all = Logged();
        EXPECT_EQ(all.find(secret), std::string::npos) << "logged: " << all;
    }

    ScratchFolder data_;
    engine::LogCapture log_;
    std::shared_ptr<engine::sdk::StandInAttributionSdk> attribution_ = std::make_shared<engine::sdk::StandInAttributionSdk>();
    std::shared_ptr<engine::sdk::StandInFacebookSdk> facebook_ = std::make_shared<engine::sdk::StandInFacebookSdk>();
    std::shared_ptr<engine::sdk::StandInPlayGamesSdk> playGames_ = std::make_shared<engine::sdk::StandInPlayGamesSdk>();
};

TEST_F(SecretsTest, TheIdentityStoreKeepsTheAuthKeyOutOfTheLogs) {
    BaseDefine::SaveAuthKey(kAuthKey, 42);
    EXPECT_EQ(BaseDefine::GetAuthKey(), kAuthKey);
    Logger::Log("marker"); // the log file exists and is written
    EXPECT_NE(Logged().find("marker"), std::string::npos);

    // Failed writes and reads are logged as exceptions; they name files, never what they hold.
    std::filesystem::remove(data_ / "tunnel");
    std::filesystem::create_directory(data_ / "tunnel");
    std::filesystem::remove(data_ / "uvid.bin");
    std::filesystem::create_directory(data_ / "uvid.bin");
    BaseDefine::SaveAuthKey(kAuthKey + "-2", 43);
    (void)BaseDefine::GetAuthKey();
    (void)BaseDefine::LoadFromFile(data_ / "tunnel");
    ExpectNoSecret(kAuthKey);
}

TEST_F(SecretsTest, TheSsoExchangeAndItsReplyKeepTheAuthKeyOutOfTheLogs) {
    // The stored key travels in the query, the reply brings a new one and switches the log viewer on; the
    // first reply is refused so that a failed worker and its report are on the path too.
    BaseDefine::SaveAuthKey(kAuthKey + "-old", 7);
    FakeSsoServer sso;
    sso.SetProbeReply(R"({"succ":true,"ip":"127.0.0.1"})");
    sso.QueueServerListReplies({{200, R"({"succ":false,"err":5,"au_k":")" + kAuthKey + R"("})", {}}});
    sso.SetServerListReply(R"({"succ":true,"open_log":true,"au_k":")" + kAuthKey +
                           R"(","uid":9001,"bd_url_list":["http://127.0.0.1:9/"]})");
    auto settings = std::make_shared<RuntimeData>();
    settings->_serverSSOUrls = {sso.BaseUrl()};
    settings->_hybridID = "secrets";
    RuntimeData::ResetForTests(settings);
    engine::Reachability::SetOverride(engine::NetworkReachability::ReachableViaLocalAreaNetwork);

    ManualFrameRunner runner;
    LauncherTestScreen screen(/*startRoutine=*/true);
    auto dialogs = screen.Record(runner.Player());
    ASSERT_TRUE(runner.Player().RunUntil([] { return BaseDefine::UserId() == 9001; }, 300, 1.0 / 60, 0.0005));
    ASSERT_GE(sso.Queries().size(), 2u);
    EXPECT_NE(sso.Queries()[0].find("au_k="), std::string::npos);
    EXPECT_TRUE(Logger::Available());
    ExpectNoSecret(kAuthKey);
}

TEST_F(SecretsTest, SocialLogInsKeepTokensAndCodesOutOfTheLogs) {
    using engine::sdk::FacebookAccessToken;
    using engine::sdk::FacebookLoginResult;
    std::vector<std::string> got;
    auto collect = [&got](std::string s) { got.push_back(std::move(s)); };
    const std::string raw = R"({"access_token":")" + kToken + R"(","user_id":"u-1"})";
    struct Case {
        const char* name;
        FacebookLoginResult result;
    };
    const Case cases[] = {
        {"success", {FacebookAccessToken{kToken, "u-1"}, "", raw, false}},
        {"token with an error text", {FacebookAccessToken{kToken, "u-1"}, "denied", raw, false}},
        {"cancelled with an earlier token", {std::nullopt, "", raw, true}},
    };
    facebook_->currentToken = FacebookAccessToken{kToken, "u-1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        facebook_->loginResult = std::make_shared<FacebookLoginResult>(c.result);
        SocialNetworkConnector::LoginFacebook(collect, /*requireToken=*/true);
        SocialNetworkConnector::LoginFacebook(collect, /*requireToken=*/false);
        ExpectNoSecret(kToken);
    }
    EXPECT_EQ(got.front(), kToken); // the token itself still reaches the caller

    // A token the SDK names only inside its raw result is masked too.
    facebook_->currentToken.reset();
    const std::string otherToken = "EAAGm0PX4ZCpsBAOtherToken";
    facebook_->loginResult = std::make_shared<FacebookLoginResult>(
        FacebookLoginResult{std::nullopt, "", R"({"user_id":"u-1", "Access_Token" : ")" + otherToken + R"("})", true});
    SocialNetworkConnector::LoginFacebook(collect, /*requireToken=*/true);
    ExpectNoSecret(otherToken);

    playGames_->serverAuthCode = kAuthCode;
    SocialNetworkConnector::LoginGooglePlus(collect, /*requireAuthCode=*/true);
    playGames_->authenticated = true;
    SocialNetworkConnector::LoginGooglePlus(collect, /*requireAuthCode=*/true);
    EXPECT_EQ(got.back(), kAuthCode);
    ExpectNoSecret(kAuthCode);
}

} // namespace
