// The error reports against loopback SSO servers: waiting for a passed probe, the form, the URL rotation on
// connection and protocol errors, and the end of the service.
#include "launcher/HybridErrorPoster.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/GameObject.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "launcher/SSOTesterHttpWebRequest.h"
#include "support/FakeSsoServer.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

using namespace ZorvaHybrid;
using Probe = SSOTesterHttpWebRequest;

namespace {

std::vector<std::string> Errors(const FakeSsoServer& s) {
    std::vector<std::string> out;
    for (auto& r : s.Reports()) out.push_back(nlohmann::json::parse(r.at("e_t")).at("e").get<std::string>());
    return out;
}

class HybridErrorPosterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ApplicationConfig config;
        config.appFolder = data_.Path().string();
        config.dataFolder = data_ / "data";
        engine::DeviceInfo device;
        device.deviceModel = "Pixel Test";
        device.operatingSystem = "Android OS 13";
        config.device = device;
        engine::Application::Configure(config);
        engine::PlayerPrefs::ResetForTests();
        engine::PlayerPrefs::SetString("DeviceId", "device-7");
        BaseDefine::ResetForTests();
        HybridErrorPoster::ResetForTests();
    }
    void TearDown() override {
        HybridErrorPoster::ResetForTests();
        runner_.Clock().Advance(60); // lets the probe window's stop timer fire on this clock
        for (int i = 0; i < 500 && Probe::Testing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Probe::Clear();
        RuntimeData::ResetForTests();
        BaseDefine::ResetForTests();
        engine::PlayerPrefs::ResetForTests();
    }
    // The settings asset's SSO URLs are the servers', in order; the probe runs over them.
    void UseServers(const std::vector<const FakeSsoServer*>& servers) {
        auto rd = std::make_shared<RuntimeData>();
        rd->_channel = "gp";
        rd->_version = "1.2.3";
        rd->_hybridID = "hyb";
        for (auto* s : servers) rd->_serverSSOUrls.push_back(s->BaseUrl());
        RuntimeData::ResetForTests(rd);
    }
    void Probe() {
        Probe::Init(RuntimeData::ServerSSOUrls());
        Probe::TestUrls();
        // The probe window is 12 s of the manual clock; pause enough real time per frame that loopback
        // answers on a loaded machine (sanitizers, parallel tests) arrive inside it.
        ASSERT_TRUE(runner_.Player().RunUntil([] { return Probe::AllFinished(); }, 15, 1.0 / 60, 0.01));
    }
    // The posts are real loopback HTTP while the clock is manual: give a loaded machine (sanitizers,
    // parallel tests) room in clock time; a passing wait ends as soon as its condition holds.
    bool StepUntil(const std::function<bool()>& done, double seconds = 120) {
        return runner_.Player().RunUntil(done, seconds, 1.0 / 60, 0.001);
    }

    ScratchFolder data_;
    ManualFrameRunner runner_;
};

TEST_F(HybridErrorPosterTest, ReportQueuedBeforeAnyPassIsPostedToTheFirstPassedUrl) {
    // One passing URL: the poster keeps the URLs that have passed when it first finds one, and with two
    // passing servers which of them answers first is up to the machine.
    FakeSsoServer refused, first;
    refused.SetProbeReply(R"({"succ":false})");
    UseServers({&refused, &first});

    HybridErrorPoster::PostError(0, std::string("42"), "[HT-001] query sso failed", "ssoGetCBundleUrl?ch=gp");
    HybridErrorPoster::PostError(0, std::nullopt, "second", std::nullopt);
    HybridErrorPoster::StartService();
    StepUntil([] { return false; }, 2);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 2u);

    Probe();
    ASSERT_TRUE(StepUntil([&] { return first.Reports().size() == 2; }));
    EXPECT_TRUE(refused.Reports().empty());

    auto form = first.Reports()[0];
    EXPECT_EQ(form.Names(), (std::vector<std::string>{"ch", "d_id", "d_m", "c_v", "e_t", "t", "l_u"}));
    EXPECT_EQ(form.at("ch"), "gp");
    EXPECT_EQ(form.at("d_id"), "device-7");
    EXPECT_EQ(form.at("d_m"), "Pixel Test");
    EXPECT_EQ(form.at("c_v"), "1.2.3");
    EXPECT_EQ(form.at("t"), "0");
    EXPECT_EQ(form.at("l_u"), "42");
    EXPECT_EQ(first.Reports()[1].at("l_u"), "");

    auto report = nlohmann::ordered_json::parse(form.at("e_t"));
    std::vector<std::string> members;
    for (auto& [k, v] : report.items()) members.push_back(k);
    EXPECT_EQ(members, (std::vector<std::string>{"d", "e", "x", "h", "s", "t"}));
    EXPECT_EQ(report["e"], "[HT-001] query sso failed");
    EXPECT_EQ(report["x"], "ssoGetCBundleUrl?ch=gp");
    EXPECT_EQ(report["h"], "hyb");
    EXPECT_EQ(report["s"], "Android OS 13@@Other");
    EXPECT_TRUE(report["t"].is_number());
    EXPECT_EQ(report["d"].get<std::string>().size(), std::string("2024-03-05 07-08-09-010").size());
}

TEST_F(HybridErrorPosterTest, ConnectionAndProtocolErrorsMoveToTheNextPassedUrl) {
    FakeSsoServer a, failed, c;
    failed.SetProbeReply("", 500);
    UseServers({&a, &failed, &c});
    const FakeSsoServer::Reply bad{500, "", {}};
    const FakeSsoServer::Reply good{200, "ok", {}};
    a.QueueErrorReplies({bad, bad, bad});          // f1 fails on A: C takes over
    c.QueueErrorReplies({good, bad, bad, bad});    // f2 goes through on C, f3 fails: back to A

    Probe();
    ASSERT_EQ(Probe::PassedCollection(), (std::vector<int32_t>{0, 2}));
    for (const char* e : {"f1", "f2", "f3"}) HybridErrorPoster::PostError(0, std::nullopt, e, std::nullopt);
    HybridErrorPoster::StartService();
    ASSERT_TRUE(StepUntil([&] { return HybridErrorPoster::Current()->QueuedForms() == 0 && a.Reports().size() == 5; }));

    EXPECT_EQ(Errors(a), (std::vector<std::string>{"f1", "f1", "f1", "f1", "f3"}));
    EXPECT_EQ(Errors(c), (std::vector<std::string>{"f2", "f3", "f3", "f3"}));
    EXPECT_TRUE(failed.Reports().empty());
}

TEST_F(HybridErrorPosterTest, ADataProcessingErrorKeepsTheUrl) {
    FakeSsoServer a, c;
    UseServers({&a, &c});
    // A transfer coding that the client cannot undo: the post ends as a data-processing error.
    const FakeSsoServer::Reply undecodable{200, "2\r\nok\r\n0\r\n\r\n", {{"Transfer-Encoding", "bogus, chunked"}}};
    a.QueueErrorReplies({undecodable, undecodable, undecodable}); // the post's three attempts

    Probe();
    ASSERT_EQ(Probe::PassedCollection(), (std::vector<int32_t>{0, 1}));
    HybridErrorPoster::PostError(0, std::nullopt, "f1", std::nullopt);
    HybridErrorPoster::StartService();
    ASSERT_TRUE(StepUntil([&] { return a.Reports().size() + c.Reports().size() == 4; }));
    EXPECT_EQ(Errors(a), (std::vector<std::string>{"f1", "f1", "f1", "f1"}));
    EXPECT_TRUE(c.Reports().empty());
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 0u);
}

TEST_F(HybridErrorPosterTest, ServerGoneAfterItsProbeHandsOverToTheNextPassedUrl) {
    auto gone = std::make_unique<FakeSsoServer>();
    FakeSsoServer c;
    UseServers({gone.get(), &c});
    Probe();
    gone.reset(); // connection refused from now on
    HybridErrorPoster::PostError(0, std::nullopt, "f1", std::nullopt);
    HybridErrorPoster::StartService();
    ASSERT_TRUE(StepUntil([&] { return c.Reports().size() == 1; }));
    EXPECT_EQ(Errors(c), (std::vector<std::string>{"f1"}));
}

TEST_F(HybridErrorPosterTest, OnlyConnectionAndProtocolErrorsChangeTheUrl) {
    using R = engine::WebRequestResult;
    EXPECT_TRUE(HybridErrorPoster::MovesToNextUrl(R::ConnectionError));
    EXPECT_TRUE(HybridErrorPoster::MovesToNextUrl(R::ProtocolError));
    EXPECT_FALSE(HybridErrorPoster::MovesToNextUrl(R::DataProcessingError));
    EXPECT_FALSE(HybridErrorPoster::MovesToNextUrl(R::InProgress));
}

TEST_F(HybridErrorPosterTest, FinishedEndsTheServiceOnceTheQueueIsEmpty) {
    FakeSsoServer a;
    UseServers({&a});
    Probe();
    HybridErrorPoster::PostError(0, std::nullopt, "last", std::nullopt);
    HybridErrorPoster::StartService();
    engine::Ref<engine::GameObject> go(HybridErrorPoster::Current()->gameObject());
    HybridErrorPoster::Finished();
    EXPECT_EQ(HybridErrorPoster::Current(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return !go; }));
    EXPECT_EQ(Errors(a), (std::vector<std::string>{"last"}));

    // A report after Finished goes to a new poster.
    HybridErrorPoster::PostError(0, std::nullopt, "later", std::nullopt);
    ASSERT_NE(HybridErrorPoster::Current(), nullptr);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);
}

// Reports between the test server library's own 8 KiB form limit and the report bound arrive whole, not
// cut and not refused.
TEST_F(HybridErrorPosterTest, AReportOfEightToSixteenKibArrivesWhole) {
    FakeSsoServer a;
    UseServers({&a});
    Probe();
    HybridErrorPoster::StartService();
    const std::vector<std::string> extensions = {std::string(8 * 1024, 'x'), std::string(15 * 1024, 'y')};
    for (const auto& x : extensions) {
        HybridErrorPoster::PostError(0, std::nullopt, "large", x);
        const size_t before = a.Reports().size();
        ASSERT_TRUE(StepUntil([&] { return a.Reports().size() == before + 1; })) << x.size() << " bytes";
        const auto form = a.Reports().back();
        EXPECT_EQ(nlohmann::json::parse(form.at("e_t")).at("x"), x);
    }
}

// About 80 reports of 7 KB go through the queue, a few at a time: more than its byte bound in all, so a
// byte count that only ever grew would drop some of them.
TEST_F(HybridErrorPosterTest, EveryReportOfALongRunArrives) {
    FakeSsoServer a;
    UseServers({&a});
    Probe();
    HybridErrorPoster::StartService();
    constexpr size_t kReports = 80, kBatch = 8;
    const std::string extension(7000, 'x');
    std::vector<std::string> sent;
    for (size_t i = 0; i < kReports; i += kBatch) {
        for (size_t j = i; j < i + kBatch; ++j) {
            sent.push_back("report " + std::to_string(j));
            HybridErrorPoster::PostError(0, std::nullopt, sent.back(), extension);
        }
        ASSERT_TRUE(StepUntil([&] { return a.Reports().size() >= i + kBatch; }));
    }
    ASSERT_GT(kReports * 7000, HybridErrorPoster::_MAX_QUEUED_BYTES);
    EXPECT_EQ(Errors(a), sent);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 0u);
}

TEST(HybridErrorPosterJsonTest, DateTextOfAUtcTime) {
    using namespace std::chrono;
    sys_days day = year{2024} / March / 5;
    auto t = day + hours(7) + minutes(8) + seconds(9) + milliseconds(10);
    EXPECT_EQ(HybridErrorPoster::JsonObject::DateText(time_point_cast<system_clock::duration>(t)),
              "2024-03-05 07-08-09-010");
    HybridErrorPoster::JsonObject o{"d", "e\"q", "x", "h", "s", 1.5f};
    EXPECT_EQ(o.ToJson(), R"({"d":"d","e":"e\"q","x":"x","h":"h","s":"s","t":1.5})");
}

} // namespace
