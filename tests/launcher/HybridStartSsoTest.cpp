// The SSO exchange against loopback SSO servers, and the effects of a reply.
#include "launcher/HybridStart.h"

#include "base/BaseDefine.h"
#include "base/BuildSettings.h"
#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "engine/android/AndroidJava.h"
#include "engine/core/GameObject.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/sdk/AttributionSdk.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "host/platform/AppsFlyerObjectScript.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/HybridStart_RespondObject.h"
#include "launcher/HybridUI_Button.h"
#include "launcher/HybridUI_MessageBox.h"
#include "launcher/Multilanguage.h"
#include "launcher/Reporter.h"
#include "launcher/SSOTesterHttpWebRequest.h"
#include "support/FakeSsoServer.h"
#include "support/LauncherFixture.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ZorvaHybrid {

class HybridStartSsoTestAccess {
public:
    static engine::Routine Communicate(HybridStart& s) { return s.CommunicateWithSSO(); }
    // A text that cannot be parsed reaches the launcher as a null pointer, which it must refuse.
    // Otherwise the pointer refers to a local object and is valid only during the call.
    static bool Reply(HybridStart& s, const std::string& json) {
        auto r = HybridStart::RespondObject::FromJson(json);
        return s.OnSSOResultResponse(r ? &*r : nullptr);
    }
    static const std::optional<std::vector<std::string>>& Roots(HybridStart& s) { return s._remoteDataRoots; }
    // Starts at -1 while no roots were set, becomes 0 for nullopt and otherwise holds the number
    // of roots.
    static int32_t Count(HybridStart& s) { return s._rdrCount; }
    static const std::string& Desc(HybridStart& s) { return s._rdrDesc; }
    // nullopt and an empty list are different inputs: the first clears the roots, the second
    // leaves the earlier ones in place.
    static void SetRoots(HybridStart& s, std::optional<std::vector<std::string>> urls) {
        s.SetRemoteDataRoots(std::move(urls));
    }
};

namespace {

using Access = HybridStartSsoTestAccess;
using Probe = SSOTesterHttpWebRequest;

const char* kGoodReply =
    R"({"succ":true,"err":0,"au_k":"key-1","uid":77,"s_url":"10.0.0.9:10812","bd_url_list":["http://cdn1/","http://cdn2/"]})";

// The printed line ends up in logs, so the auth key is masked as "***" while the other fields stay
// readable.
TEST(HybridStartRespondObjectTest, PrintListsTheFieldsButNotTheAuthKey) {
    auto r = HybridStart::RespondObject::FromJson(kGoodReply);
    ASSERT_TRUE(r);
    const std::string line = r->Print();
    EXPECT_NE(line.find("succ=True err=0"), std::string::npos) << line;
    EXPECT_NE(line.find("au_k=*** uid=77"), std::string::npos) << line;
    EXPECT_EQ(line.find("key-1"), std::string::npos) << line;
    EXPECT_NE(line.find("bd_url_list=http://cdn1/,http://cdn2/"), std::string::npos) << line;
}

// Runs the exchange over real loopback connections but with hand-driven frames, so some waits
// below depend on real threads and others on the manual clock.
class HybridStartSsoTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ApplicationConfig config;
        config.appFolder = std::string(ZORVA_SOURCE_DIR) + "/apps/sample";
        config.dataFolder = data_ / "data";
        config.systemLanguage = engine::SystemLanguage::English;
        engine::Application::Configure(config);
        engine::PlayerPrefs::ResetForTests();
        // Comes back as dev_id in the query and as deviceId in the connect error event.
        engine::PlayerPrefs::SetString("DeviceId", "device-9");
        BuildSettings::Values v;
        v.stringCipherKey = "Zk3r9QmT2wXa7LpB";
        v.fakeAuthKeyAlphabet = "q7w8e9r0t1y2u3i4o5p6asdfghjklzxcvbnm";
        v.codeMapAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
        v.defaultGameServerHost = "127.0.0.1";
        // Must turn up as the "SenderId" preference after a reply has been applied.
        v.senderId = "123456789";
        BuildSettings::Set(v);
        BaseDefine::ResetForTests();
        Multilanguage::ResetForTests();
        HybridErrorPoster::ResetForTests();
        GlobalManager::ResetForTests();
        Logger::ResetForTests();
        // Needed by the test whose reply switches the log on, since that creates the viewer object
        // from this template.
        Reporter::RegisterTemplate();
        // The value is static and becomes part of the query, so one left by an earlier test would
        // change the query text.
        AppsFlyerObjectScript::appsFlyerConversionData.reset();
        // Stands in for the real SDK and keeps the events and the customer user id, which tests
        // read through sdk_.
        sdk_ = std::make_shared<engine::sdk::StandInAttributionSdk>();
        engine::sdk::IAttributionSdk::SetCurrent(sdk_);

        auto* host = engine::GameObject::Create("Launcher");
        host->SetActive(false); // only the exchange is under test, not the launcher's own start
        launcher_ = host->AddComponent<HybridStart>();
        auto* ctn = engine::GameObject::Create("ctn_MessageBox");
        box_ = HybridUI_MessageBox::Build(ctn);
        ctn->SetActive(false);
        launcher_->ctn_MessageBox = ctn;
        launcher_->text_UserId = engine::GameObject::Create("uid")->AddComponent<engine::Text>();
    }
    void TearDown() override {
        // Moves the manual clock on by a minute, past waits measured on it. The loop then gives
        // probe threads up to 500 x 2 ms, about one second of real time, to finish before their
        // state is cleared.
        runner_.Clock().Advance(60);
        for (int i = 0; i < 500 && Probe::Testing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Probe::Clear();
        engine::sdk::IAttributionSdk::SetCurrent(nullptr);
        engine::JavaRegistry::ResetToDefaults();
        AppsFlyerObjectScript::appsFlyerConversionData.reset();
        HybridErrorPoster::ResetForTests();
        GlobalManager::ResetForTests();
        Logger::ResetForTests();
        RuntimeData::ResetForTests();
        BaseDefine::ResetForTests();
        engine::PlayerPrefs::ResetForTests();
        engine::Application::ResetForTests();
    }
    // Probes the servers and waits for all results, because the exchange picks its URL from those
    // that passed. It has to come before Exchange. A failed ASSERT here leaves this helper, not
    // the calling test.
    void UseServers(const std::vector<const FakeSsoServer*>& servers) {
        auto rd = std::make_shared<RuntimeData>();
        rd->_channel = "gp";
        rd->_version = "1.2.3";
        for (auto* s : servers) rd->_serverSSOUrls.push_back(s->BaseUrl());
        RuntimeData::ResetForTests(rd);
        Probe::Init(rd->_serverSSOUrls);
        Probe::TestUrls();
        ASSERT_TRUE(runner_.Player().RunUntil([] { return Probe::AllFinished(); }, 15, 1.0 / 60, 0.01));
    }
    // True when the routine ended within the limit. A round that fails waits for the player
    // instead, so such tests start the routine themselves.
    bool Exchange() { return runner_.Run(Access::Communicate(*launcher_), 120, 1.0 / 60, 0.001); }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> out;
        for (auto& e : sdk_->events) out.push_back(e.name);
        return out;
    }
    bool Shown() const { return launcher_->ctn_MessageBox->activeSelf(); }
    std::vector<std::string> Labels() {
        std::vector<std::string> out;
        for (auto* go : box_->buttonList) out.push_back(go->GetComponent<HybridUI_Button>()->text->text());
        return out;
    }
    // The index refers to the buttons on screen at this moment; a press may rebuild the row, so
    // later indexes can mean other buttons.
    void Press(size_t i) { box_->buttonList.at(i)->GetComponent<HybridUI_Button>()->button->Press(); }

    ScratchFolder data_;
    ManualFrameRunner runner_;
    std::shared_ptr<engine::sdk::StandInAttributionSdk> sdk_;
    HybridStart* launcher_ = nullptr;
    HybridUI_MessageBox* box_ = nullptr;
};

TEST_F(HybridStartSsoTest, EveryAttemptGoesToTheOnlyPassedUrl) {
    FakeSsoServer a, b;
    // This server fails its probe yet would give a good server list, so any query sent to it by
    // mistake would show up in its record.
    a.SetProbeReply(R"({"succ":false})");
    a.SetServerListReply(kGoodReply);
    // The queued replies come first: attempt 1 is refused with error 9, attempt 2 cannot be
    // parsed, and attempt 3 gets the standing good reply.
    b.QueueServerListReplies({{200, R"({"succ":false,"err":9})", {}}, {200, "not json", {}}});
    b.SetServerListReply(kGoodReply);
    UseServers({&a, &b});

    ASSERT_TRUE(Exchange());
    // Empty although this server was probed, so the record holds server list queries and not
    // probes.
    EXPECT_TRUE(a.Queries().empty());
    ASSERT_EQ(b.Queries().size(), 3u);
    EXPECT_EQ(b.Queries()[0], b.Queries()[2]); // one query text per launcher object
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"SSOConnectStart", "SSOConnectServerError", "SSOConnectError",
                                                      "SSOConnectSuccess"}));
    EXPECT_EQ(sdk_->events[1].values, (std::map<std::string, std::string>{{"error", "9"}}));
    // The connect error carries the same code 9 as the server error before it, along with the
    // device and channel.
    EXPECT_EQ(sdk_->events[2].values.at("error"), "9");
    EXPECT_EQ(sdk_->events[2].values.at("deviceId"), "device-9");
    EXPECT_EQ(sdk_->events[2].values.at("channelName"), "gp");
    EXPECT_EQ(BaseDefine::UserId(), 77);
    EXPECT_EQ(sdk_->customerUserId, "77");
    EXPECT_EQ(launcher_->text_UserId->text(), "UserId:77");
    EXPECT_EQ(BaseDefine::SERVER_GAME_URL(), "10.0.0.9:10812");
    EXPECT_FALSE(Shown());
}

TEST_F(HybridStartSsoTest, FailedRoundShowsTheRetryDialogAndTryAgainStartsTheNext) {
    FakeSsoServer a;
    a.SetServerListReply(R"({"succ":false,"err":2})");
    UseServers({&a});
    // Started and not run to the end: the routine waits for the player's press once the round has
    // failed.
    auto done = runner_.Start(Access::Communicate(*launcher_));
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return Shown(); }, 60, 1.0 / 60, 0.001));
    EXPECT_EQ(a.Queries().size(), 3u); // three workers in a round
    EXPECT_EQ(box_->text_Desc->text().rfind("[HT-001] query sso failed\n", 0), 0u);
    ASSERT_NE(HybridErrorPoster::Current(), nullptr);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);
    EXPECT_EQ(LauncherFixture::QueuedReport().at("x"), "ssoGetCBundleUrl?ch=gp");

    // The good reply must be in place before the press, which starts the next round. Its first
    // query succeeds, so the total is 3 + 1 = 4.
    a.SetServerListReply(kGoodReply);
    Press(0);
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return *done; }, 60, 1.0 / 60, 0.001));
    EXPECT_EQ(a.Queries().size(), 4u);
    EXPECT_FALSE(Shown());
}

TEST_F(HybridStartSsoTest, QueryCarriesTheIdentityAndTheConversionTextAsOneValue) {
    FakeSsoServer a;
    a.SetServerListReply(kGoodReply);
    // Set before the exchange because the query text is built once and then reused for each
    // attempt.
    AppsFlyerObjectScript::appsFlyerConversionData = R"({"media_source":"fb&x=1"})";
    UseServers({&a});
    ASSERT_TRUE(Exchange());
    ASSERT_EQ(a.Queries().size(), 1u);
    const std::string q = a.Queries()[0];
    // au_k is empty since no key has been received yet. The prefix stops right before the
    // conversion value, which is checked separately.
    EXPECT_EQ(q.rfind("/ssoGetServerList?v=1.2.3&ch=gp&au_k=&dev_id=device-9&bd_t=1&media_source=", 0), 0u) << q;
    // 13 is the length of "media_source=". The "&" must arrive as %26 and the "=" as %3D, or the
    // server would read x=1 as a parameter of its own.
    EXPECT_EQ(q.substr(q.find("media_source=") + 13), "%7B%22media_source%22%3A%22fb%26x%3D1%22%7D");
}

// The log switch is handled before the CDN list is checked, so even a refused reply can turn
// logging on. The other settings are not applied, and no event is sent.
TEST_F(HybridStartSsoTest, ReplyWithoutACdnListIsRefusedButSwitchesTheLogOn) {
    EXPECT_FALSE(Logger::Available());
    EXPECT_FALSE(Access::Reply(*launcher_, R"({"succ":true,"open_log":true,"bd_url_list":[]})"));
    EXPECT_TRUE(Logger::Available());
    EXPECT_TRUE(GlobalManager::Instance()->reporterGo);
    EXPECT_TRUE(sdk_->events.empty());
    EXPECT_EQ(Access::Count(*launcher_), -1); // nothing applied
    EXPECT_FALSE(Access::Reply(*launcher_, "not json"));
}

// Error 214 with "succ" true still counts as success, so the routine ends and the root is stored.
// The first line of the dialog joins err, action and err_t as "214:3,99".
TEST_F(HybridStartSsoTest, ServerClosedReplyIsAcceptedAndItsDialogStaysOnScreen) {
    FakeSsoServer a;
    a.SetServerListReply(
        R"({"succ":true,"err":214,"action":3,"err_t":99,"c_d_url":"https://store/app","bd_url_list":["http://cdn/"]})");
    UseServers({&a});
    ASSERT_TRUE(Exchange());
    EXPECT_EQ(Access::Count(*launcher_), 1);
    // The upgrade dialog was replaced by the server-closed dialog in the one container.
    ASSERT_TRUE(Shown());
    EXPECT_EQ(box_->text_Desc->text(), "sso 214:3,99\nThe server is under maintenance. Please come back later.");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Leave game"}));

    // "Leave game" does not quit at once. The press hides the dialog and its action shows a
    // confirmation in the same container.
    Press(0);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(box_->text_Desc->text(), "Do you want to leave the game?");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Yes", "No"}));
    auto* yes = box_->buttonList[0]->GetComponent<HybridUI_Button>();
    EXPECT_EQ(yes->image->sprite()->name(), "btn_red");
    // "No" just closes the confirmation: nothing is left on screen and no quit was requested.
    Press(1);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(engine::Application::QuitRequested());
}

// The download URL alone brings up this dialog, and the reply is accepted whatever the player then
// chooses.
TEST_F(HybridStartSsoTest, UpgradeDialogOpensTheDownloadUrl) {
    ASSERT_TRUE(Access::Reply(*launcher_, R"({"succ":true,"c_d_url":"https://store/app","bd_url_list":["http://cdn/"]})"));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(box_->text_Desc->text(), "A new version is available. Update now?");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Update", "Later"}));
    Press(0);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(engine::Application::OpenedUrls(), (std::vector<std::string>{"https://store/app"}));
}

TEST_F(HybridStartSsoTest, AcceptedReplyAppliesItsSettings) {
    // Each field has its own check below. "AQID" is the Base64 form of the bytes 1, 2, 3, and
    // "down_icon" comes without a final slash on purpose.
    const std::string reply = R"({"succ":true,"uid":5,"au_k":"k5","crn":true,"s_h_url":"http://notice",
        "up_icon":"http://up","down_icon":"http://down","ext0":"extra","mf_d":"AQID",
        "bd_url_list":["http://cdn1/","http://cdn2/"]})";
    // Replaces the device query with a fixed number, which must reach the "Event_Device" event as
    // the text "2400000".
    engine::JavaRegistry::Define("com.zorvagames.device.DeviceUtils").staticMethods["GetMaxCpuFreq"] =
        [](const engine::JavaArgs&) -> engine::JavaValue { return int32_t{2400000}; };
    ASSERT_TRUE(Access::Reply(*launcher_, reply));

    // Each CDN address gets the resource folder appended, and the description joins the results
    // with a comma. The general CDN address is built from the first entry only.
    EXPECT_EQ(Access::Roots(*launcher_),
              (std::vector<std::string>{"http://cdn1/csharp_res/android", "http://cdn2/csharp_res/android"}));
    EXPECT_EQ(Access::Count(*launcher_), 2);
    EXPECT_EQ(Access::Desc(*launcher_), "http://cdn1/csharp_res/android,http://cdn2/csharp_res/android");
    EXPECT_EQ(BaseDefine::SERVER_CDN_URL(), "http://cdn1/normal_res/" + BaseDefine::PLATFROM_FOLDER());

    EXPECT_TRUE(BaseDefine::FirstLoadGame);
    // The download address gains a final "/", the upload address stays as it came.
    EXPECT_EQ(BaseDefine::DownloadHeaderImageURL, "http://down/");
    EXPECT_EQ(BaseDefine::UploadHeaderImageURL, "http://up");
    EXPECT_EQ(BaseDefine::OfflineNotifyUrl, "http://notice");
    EXPECT_EQ(BaseDefine::Extra0, "extra");
    EXPECT_EQ(BaseDefine::ManifestFromSSO, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(engine::PlayerPrefs::GetString("NotifyUrl"), "http://notice");
    EXPECT_EQ(engine::PlayerPrefs::GetString("UserId"), "5");
    EXPECT_EQ(engine::PlayerPrefs::GetString("SenderId"), "123456789");
    ASSERT_FALSE(sdk_->events.empty());
    EXPECT_EQ(sdk_->events.back().name, "Event_Device");
    EXPECT_EQ(sdk_->events.back().values.at("userId"), "5");
    EXPECT_EQ(sdk_->events.back().values.at("cpuMaxFreq"), "2400000");
    EXPECT_EQ(sdk_->events.back().values.at("gameVersion"), RuntimeData::Version());

    // A trailing "/" is kept as it came; invalid Base64 leaves the manifest data as it was.
    ASSERT_TRUE(Access::Reply(*launcher_, R"({"succ":true,"down_icon":"http://d2/","mf_d":"%%","bd_url_list":["x/"]})"));
    EXPECT_EQ(BaseDefine::DownloadHeaderImageURL, "http://d2/");
    EXPECT_EQ(BaseDefine::ManifestFromSSO, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(BaseDefine::UserId(), 5); // no auth key: the user id stays
}

// With the Java method gone the query fails. The reply still counts: the user id is set and the
// success event is the last one, with no "Event_Device" after it.
TEST_F(HybridStartSsoTest, DeviceQueryThatFailsDoesNotRefuseTheReply) {
    engine::JavaRegistry::Define("com.zorvagames.device.DeviceUtils").staticMethods.erase("GetMaxCpuFreq");
    EXPECT_TRUE(Access::Reply(*launcher_, R"({"succ":true,"crn":true,"au_k":"k","uid":3,"bd_url_list":["x/"]})"));
    EXPECT_EQ(BaseDefine::UserId(), 3);
    EXPECT_EQ(sdk_->events.back().name, "SSOConnectSuccess");
}

// nullopt gives count 0 and the text "__EMPTY__". An empty list after a real one changes nothing,
// so the launcher keeps addresses it can still use.
TEST_F(HybridStartSsoTest, EmptyRootListKeepsTheEarlierRoots) {
    Access::SetRoots(*launcher_, std::nullopt);
    EXPECT_EQ(Access::Count(*launcher_), 0);
    EXPECT_EQ(Access::Desc(*launcher_), "__EMPTY__");
    Access::SetRoots(*launcher_, std::vector<std::string>{"http://a/"});
    Access::SetRoots(*launcher_, std::vector<std::string>{});
    EXPECT_EQ(Access::Desc(*launcher_), "http://a/csharp_res/android");
}

} // namespace
} // namespace ZorvaHybrid
