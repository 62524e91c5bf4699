/*
 * Posts events through the tracker functions and compares the name and values that reach the
 * recording attribution object, along with the text written to the log. The elapsed-time start and
 * the first-load flag are static BaseDefine fields that outlive a test, so the fixture clears them
 * before and after each one. Timed events also depend on the fixture's clock, which the test sets
 * by hand.
 */
#include "PlatformTestEnvironment.h"

#include "base/BaseDefine.h"
#include "engine/core/Errors.h"
#include "host/platform/Tracker.h"
#include "host/platform/Tracker_AF.h"

namespace {
using Map = std::map<std::string, std::string>;

class TrackerTest : public PlatformTest {
protected:
    TrackerTest() {
        BaseDefine::AppsFlyerTrackingTime = 0;
        BaseDefine::FirstLoadGame = false;
    }
    ~TrackerTest() override {
        BaseDefine::AppsFlyerTrackingTime = 0;
        BaseDefine::FirstLoadGame = false;
    }
    // Needs at least one recorded event, since back() on an empty container is undefined.
    const engine::sdk::StandInAttributionSdk::Event& Last() const { return attribution->events.back(); }
};

// The text is split at commas and read as key, value, key, value. "k,,v" gives the pieces k, empty
// and v, so k gets the empty value and v has no partner.
TEST_F(TrackerTest, PostData2PairsThePiecesAndDropsALastUnpairedOne) {
    struct Case {
        const char* messages;
        Map expected;
    };
    const Case cases[] = {
        {"a,1,b,2,c", {{"a", "1"}, {"b", "2"}}},
        {"a", {}},
        {"", {}},
        {"error,HT-001", {{"error", "HT-001"}}},
        {"k,,v", {{"k", ""}}},
    };
    for (const auto& c : cases) {
        Tracker_AF::PostData2("SSOConnectServerError", std::string(c.messages));
        EXPECT_EQ(Last().name, "SSOConnectServerError");
        EXPECT_EQ(Last().values, c.expected) << c.messages;
    }
    EXPECT_TRUE(log.Contains("AppFlyer SSOConnectServerError:a,1,b,2,c"));
}

TEST_F(TrackerTest, PostData2WithARepeatedKeyOrNoTextFailsAndSendsNothing) {
    // A repeated key throws rather than overwriting the first value.
    EXPECT_THROW(Tracker_AF::PostData2("e", std::string("a,1,a,2")), engine::ArgumentException);
    EXPECT_THROW(Tracker_AF::PostData2("e", std::nullopt), engine::ArgumentNullException);
    EXPECT_TRUE(attribution->events.empty());
}

TEST_F(TrackerTest, OtherPostsSendTheirMaps) {
    Tracker_AF::PostData("Login", "ok");
    EXPECT_EQ(Last().values, (Map{{"v", "ok"}}));
    Tracker_AF::PostRecharge("Pay", "sku", "9.99");
    EXPECT_EQ(Last().name, "Pay");
    EXPECT_EQ(Last().values, (Map{{"sku", "9.99"}}));
    EXPECT_TRUE(log.Contains("AppFlyer sku:9.99"));
    Tracker::PostAppsFlyerData3("SSOConnectError", {{"error", "x"}, {"uid", "1"}});
    EXPECT_EQ(Last().values, (Map{{"error", "x"}, {"uid", "1"}}));
    Tracker::SetAppsFlyerUserID("1001");
    EXPECT_EQ(attribution->customerUserId, "1001");
}

TEST_F(TrackerTest, TimedEventMeasuresFromThePreviousOne) {
    clock->Set(2.5);
    BaseDefine::AppsFlyerTrackingTime = 1.0f;
    Tracker_AF::PostDataTime("SSOConnectStart");
    EXPECT_EQ(Last().values, (Map{{"time", "1.5"}, {"isFirst", "False"}}));
    EXPECT_TRUE(log.Contains("AppFlyer SSOConnectStart:time,1.5,isFirst,False"));
    EXPECT_FLOAT_EQ(BaseDefine::AppsFlyerTrackingTime, 2.5f);

    // The previous event moved the start to 2.5, so 2.75 gives 0.25.
    clock->Set(2.75);
    BaseDefine::FirstLoadGame = true;
    Tracker_AF::PostDataTime("SSOConnectSuccess", std::string("step,2"));
    EXPECT_EQ(Last().values, (Map{{"time", "0.25"}, {"isFirst", "True"}, {"step", "2"}}));

    // An empty extra text leaves a trailing unpaired empty piece, which is dropped.
    Tracker_AF::PostDataTime("E", std::string());
    // The clock has not moved since the last event, so the logged time is 0.
    EXPECT_EQ(Last().values.size(), 2u);
    EXPECT_TRUE(log.Contains("AppFlyer E:time,0,isFirst,True,"));
}

} // namespace
