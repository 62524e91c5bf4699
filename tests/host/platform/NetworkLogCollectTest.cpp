/*
 * Checks the texts built by the network error log: a short and a detailed one for each record, the
 * running texts over all records, and the time stamp. A record takes its ids from bridge providers
 * and its version and channel from the settings, so these are put in place before an error is
 * added. The log is static, so the fixture empties it before and after each test.
 */
#include "PlatformTestEnvironment.h"

#include "host/bridge/GlobalBridge.h"
#include "host/platform/NetworkLogCollect.h"

#include <regex>

namespace {
using Link = NetworkLogCollect::NetworkLinkType;

class NetworkLogCollectTest : public PlatformTest {
protected:
    NetworkLogCollectTest() {
        auto settings = std::make_shared<RuntimeData>();
        settings->_version = "1.0.5";
        settings->_channel = "gp";
        RuntimeData::ResetForTests(settings);
        NetworkLogCollect::ClearOldLog();
    }
    ~NetworkLogCollectTest() override {
        // An empty function unbinds the provider, so a test that sets none gets an empty uid.
        GlobalBridge::SetGetUserId({});
        GlobalBridge::SetGetDeviceId({});
        NetworkLogCollect::ClearOldLog();
        RuntimeData::ResetForTests();
    }
};

TEST_F(NetworkLogCollectTest, RecordsCarryTheHeaderOfLinkTimeUserVersionDeviceAndChannel) {
    GlobalBridge::SetGetUserId([] { return std::string("1001"); });
    GlobalBridge::SetGetDeviceId([] { return std::string("dev-9"); });
    NetworkLogCollect::AddErrorLog(Link::CDN, "404", "http://cdn/m", "Server: x");
    const auto& e = NetworkLogCollect::GetDetailErrors().at(0);
    // The time is the current one, so only its shape can be checked; the fraction alone has a
    // fixed width.
    EXPECT_TRUE(std::regex_match(e.commonHeader,
                                 std::regex(R"(\[CDN \d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\.\d{4}\] uid:1001 version:1\.0\.5)")))
        << e.commonHeader;
    EXPECT_EQ(e.detailHeader, "did:dev-9 channel:gp responseHeader: N/A");
    EXPECT_EQ(e.DetailedMsg(), e.commonHeader + " " + e.detailHeader + "\nurl:http://cdn/m\nerror:404");
}

TEST_F(NetworkLogCollectTest, RunningTextsAndClearing) {
    NetworkLogCollect::AddErrorLog(Link::SSO, "e1", "u1");
    // 7 has no name among the link types, so the header shows the number itself.
    NetworkLogCollect::AddErrorLog(static_cast<Link>(7), "e2", "u2");
    auto& errors = NetworkLogCollect::GetDetailErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].commonHeader.find("] uid: version:1.0.5"), std::string::npos); // no user-id provider
    EXPECT_EQ(errors[1].commonHeader.rfind("[7 ", 0), 0u);

    std::string abstract = errors[0].AbstractMsg() + "\n" + errors[1].AbstractMsg() + "\n";
    EXPECT_EQ(NetworkLogCollect::GetAbstractInfo(), abstract);
    // The short texts come first, then an empty line, then the detailed ones. With no records only
    // the separating line break is left.
    EXPECT_EQ(NetworkLogCollect::GetAllErrStr(),
              abstract + "\n" + errors[0].DetailedMsg() + "\n" + errors[1].DetailedMsg() + "\n");

    NetworkLogCollect::ClearOldLog();
    EXPECT_TRUE(errors.empty()); // the live list
    EXPECT_EQ(NetworkLogCollect::GetAllErrStr(), "\n");
}

// The second argument counts units of 100 ns: 420000 is 0.042 s and gives .0420.
TEST(NetworkLogTimeTest, MonthDayAndTimeWithoutLeadingZerosAndFourFractionDigits) {
    // 14 March 2026 09:05:07.042 UTC
    EXPECT_EQ(NetworkLogCollect::FormatTime(1773479107, 420000), "3/14 9:5:7.0420");
    // The fraction is cut, not rounded; rounding 9999999 would carry into the next second.
    EXPECT_EQ(NetworkLogCollect::FormatTime(1773479107, 9999999), "3/14 9:5:7.9999");
}

} // namespace
