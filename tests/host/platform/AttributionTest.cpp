#include "PlatformTestEnvironment.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "host/bridge/GlobalBridge.h"
#include "host/platform/ATTrackingStatusBinding.h"
#include "host/platform/AppsFlyerObjectScript.h"
#include "host/platform/DMABridge.h"

#include <nlohmann/json.hpp>

namespace {
using engine::sdk::AttributionConsent;

class AttributionTest : public PlatformTest {
protected:
    AttributionTest() {
        auto settings = std::make_shared<RuntimeData>();
        settings->_afDevKey = "dev-key";
        settings->_appleID = "id123";
        RuntimeData::ResetForTests(settings);
        AppsFlyerObjectScript::appsFlyerConversionData.reset();
    }
    // The setters bound by the tests capture locals of the test body by reference. The bridge has
    // to drop them here, or a later write would call into a dead stack frame.
    ~AttributionTest() override {
        GlobalBridge::AFConversionData.SetData({}, {});
        GlobalBridge::AFConversionData2.SetData({}, {});
        GlobalBridge::AttStatus.SetData({}, {});
        AppsFlyerObjectScript::appsFlyerConversionData.reset();
        RuntimeData::ResetForTests();
    }

    // Start-up has run by the time this returns: the first test finds the SDK started without
    // stepping a frame.
    AppsFlyerObjectScript* MakeComponent() {
        return engine::GameObject::Create("AppsFlyerObject")->AddComponent<AppsFlyerObjectScript>();
    }
};

TEST_F(AttributionTest, StartUpAppliesTheStoredConsent) {
    struct Case {
        const char* name;
        int gdprUser, accepted; // -1: never written
        std::optional<AttributionConsent> consent;
    };
    // A GDPR user who declined ends up like a fresh install: no consent is sent and the SDK is
    // left without a value.
    const Case cases[] = {
        {"fresh install", -1, -1, std::nullopt},
        {"GDPR user who accepted", 1, 1, AttributionConsent::ForGDPRUser(true, true)},
        {"non-GDPR user who accepted", 0, 1, AttributionConsent::ForNonGDPRUser()},
        {"GDPR user who declined", 1, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags written by the previous row must go, since -1 relies on the key being absent.
        engine::PlayerPrefs::DeleteAll();
        if (c.gdprUser >= 0) DMABridge::SetIsGdprUser(c.gdprUser == 1);
        if (c.accepted >= 0) DMABridge::SetAccepted(c.accepted == 1);
        // A new SDK for each row keeps an earlier consent from being mistaken for this one. It
        // must be current before the component is made, because start-up already uses it.
        auto sdk = std::make_shared<engine::sdk::StandInAttributionSdk>();
        engine::sdk::IAttributionSdk::SetCurrent(sdk);
        log.Clear();

        auto* component = MakeComponent();

        EXPECT_EQ(sdk->debug, false);
        EXPECT_EQ(sdk->devKey, "dev-key");
        EXPECT_EQ(sdk->appId, "id123");
        EXPECT_EQ(sdk->receiver, component);
        EXPECT_TRUE(sdk->started);
        EXPECT_EQ(sdk->consent, c.consent);
        // The log line and a sent consent exclude each other, so one comparison covers both
        // directions; this needs the log cleared for each row.
        EXPECT_EQ(log.Contains("gdpr not accepted, leave it as unknown"), !c.consent.has_value());
        // Destroyed at once instead of at the end of the frame, so that the next line can already
        // see the SDK stopped.
        engine::Object::DestroyImmediate(component->gameObject());
        EXPECT_FALSE(sdk->started);
    }
}

TEST_F(AttributionTest, FreshInstallReadsNeitherFlag) {
    EXPECT_FALSE(DMABridge::IsGdprUser());
    EXPECT_FALSE(DMABridge::Accepted());
    DMABridge::SetAccepted(true);
    engine::PlayerPrefs::ResetForTests(); // the write was saved at once
    EXPECT_TRUE(DMABridge::Accepted());
}

TEST_F(AttributionTest, ConsentCallsLogAndForwardToTheStoredCallbacks) {
    MakeComponent();
    // The pair is not passed on as it stands: (true, false) reaches the SDK as a GDPR consent with
    // both values false.
    DMABridge::AFSetConsent(true, false);
    EXPECT_EQ(attribution->consent, AttributionConsent::ForGDPRUser(false, false));
    EXPECT_TRUE(log.Contains("AFSetConsent(True, False)"));
    EXPECT_TRUE(log.Contains("AFSetGDPR(False, False)"));
    // Two values in, four out: (true, true) is logged as four times True.
    DMABridge::FASetConsent(true, true);
    EXPECT_TRUE(log.Contains("FASetGDPR(True, True, True, True)"));
}

TEST_F(AttributionTest, NonOrganicConversionWritesTheRecordAndTheRawText) {
    std::vector<std::string> record, raw;
    // Both setters are bound with an empty getter, as only the writes matter here.
    GlobalBridge::AFConversionData.SetData({}, [&](std::string v) { record.push_back(v); });
    GlobalBridge::AFConversionData2.SetData({}, [&](std::string v) { raw.push_back(v); });
    attribution->appsFlyerId = "af-1";
    MakeComponent();

    struct Case {
        std::string uid, ext;
    };
    // With an empty user id the ext field is the media source alone, fb_ads. With 5501 the two are
    // joined by a semicolon, giving fb_ads;5501.
    for (const auto& c : {Case{"", "fb_ads"}, Case{"5501", "fb_ads;5501"}}) {
        std::string text = nlohmann::json{{"af_status", "Non-organic"}, {"media_source", "fb_ads"},
                                          {"zorva_u_id", c.uid}, {"campaign", "spring"}}
                               .dump();
        attribution->DeliverConversionDataSuccess(text);
        // Compared as exact text, so the order of the fields counts too. The first three fields
        // are expected empty although the input filled them; media source and user id turn up in
        // ext instead, and the campaign only in the raw text.
        std::string expected = "{\"af_status\":\"\",\"media_source\":\"\",\"zorva_u_id\":\"\",\"act\":101,"
                               "\"err\":1,\"ext\":\"" + c.ext + "\",\"appsflyerId\":\"af-1\"}";
        EXPECT_EQ(record.back(), expected);
        EXPECT_EQ(raw.back(), text);
        EXPECT_EQ(AppsFlyerObjectScript::appsFlyerConversionData, expected);
    }
    EXPECT_EQ(attribution->log.front().first, "didReceiveConversionData");
}

TEST_F(AttributionTest, OrganicConversionChangesNothing) {
    int writes = 0;
    GlobalBridge::AFConversionData2.SetData({}, [&](std::string) { ++writes; });
    MakeComponent();
    // The status is matched exactly: the lower-case spelling and an empty status are ignored just
    // like Organic.
    for (const char* status : {"Organic", "non-organic", ""})
        attribution->DeliverConversionDataSuccess(nlohmann::json{{"af_status", status}, {"media_source", "x"}}.dump());
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(AppsFlyerObjectScript::appsFlyerConversionData);
}

TEST_F(AttributionTest, ConversionBeforeTheSetterIsBoundIsKeptOnlyByTheComponent) {
    MakeComponent();
    attribution->DeliverConversionDataSuccess(R"({"af_status":"Non-organic","media_source":"m"})");
    // With nothing bound, the bridge has not kept the record and reads as an empty string, so the
    // component's static holds the only copy.
    EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData(), "");
    ASSERT_TRUE(AppsFlyerObjectScript::appsFlyerConversionData);
    EXPECT_NE(AppsFlyerObjectScript::appsFlyerConversionData->find("\"ext\":\"m\""), std::string::npos);
}

TEST_F(AttributionTest, ConversionTextThatIsNoJsonObjectFailsBeforeWriting) {
    auto* component = MakeComponent();
    // The last text is valid JSON but an array, and it is refused in the same way as broken text.
    for (const char* text : {"", "not json", "[1,2]"})
        EXPECT_THROW(component->onConversionDataSuccess(text), engine::ArgumentException) << text;
    // The exception comes before the static is set, so a bad delivery leaves no half-written
    // record behind.
    EXPECT_FALSE(AppsFlyerObjectScript::appsFlyerConversionData);
}

TEST_F(AttributionTest, OtherCallbacksOnlyReachTheSdkLog) {
    auto* component = MakeComponent();
    component->onConversionDataFail("e1");
    component->onAppOpenAttribution("a");
    component->onAppOpenAttributionFailure("e2");
    using P = std::pair<std::string, std::string>;
    // The whole log is compared, so an entry written by start-up would also fail this test.
    EXPECT_EQ(attribution->log, (std::vector<P>{{"didReceiveConversionDataWithError", "e1"},
                                                {"onAppOpenAttribution", "a"},
                                                {"onAppOpenAttributionFailure", "e2"}}));
}

TEST_F(AttributionTest, RefreshAttStatusWritesRestrictedAndLogsWhatItReadsBack) {
    ATTrackingStatusBinding::RefreshAttStatus(true);
    EXPECT_TRUE(log.Contains("BaseDefine.AttStatus = RESTRICTED"));

    // Starts from another value, so that RESTRICTED can only come from the write.
    auto stored = AuthorizationTrackingStatus::AUTHORIZED;
    GlobalBridge::AttStatus.SetData([&] { return stored; }, [&](AuthorizationTrackingStatus s) { stored = s; });
    ATTrackingStatusBinding::RefreshAttStatus(false);
    EXPECT_EQ(stored, AuthorizationTrackingStatus::RESTRICTED);
}

} // namespace
