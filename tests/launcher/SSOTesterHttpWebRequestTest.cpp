// The HTTP probe against loopback SSO servers; the run's stop timer on the manual clock.
#include "launcher/SSOTesterHttpWebRequest.h"

#include "engine/core/Clock.h"
#include "engine/net/HttpRequest.h"
#include "engine/tasks/PoolTimer.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace ZorvaHybrid;
using Probe = SSOTesterHttpWebRequest;

namespace {

// Real-time polling, used both by the test thread and inside a server handler, which passes a
// longer limit of its own.
bool WaitFor(const std::function<bool()>& cond, int ms = 3000) {
    for (int i = 0; i < ms; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

const Probe& At(int i) { return *(*Probe::Testers())[static_cast<size_t>(i)]; }

class SSOTesterHttpWebRequestTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Clock::SetCurrent(clock_); }
    void TearDown() override {
        release_ = true;
        // Tests may finish with the 12-second window still open, as the first one does. The
        // advance makes its end due, and the wait below lets the pool close the run before the
        // testers are dropped.
        clock_->Advance(60);
        std::atomic<bool> flushed{false};
        engine::PoolTimer::Once(0, [&] { flushed = true; });
        WaitFor([&] { return flushed.load() && !Probe::Testing(); });
        Probe::Clear();
        engine::Clock::SetCurrent(nullptr);
    }

    std::shared_ptr<engine::ManualClock> clock_ = std::make_shared<engine::ManualClock>();
    std::atomic<bool> release_{false};
    // Guards the seen values, which handlers on the server's threads write and the test thread
    // reads.
    std::mutex seenMutex_;
    // The body starts as "unset" so that the later check for an empty body proves a request was
    // received and recorded.
    std::string seenMethod_, seenType_, seenAccept_, seenBody_ = "unset";
};

TEST_F(SSOTesterHttpWebRequestTest, RepliesDecideWhetherAUrlPasses) {
    LoopbackHttpServer server([&](httplib::Server& s) {
        auto route = [&](const std::string& path, int status, const std::string& body) {
            // status and body are captured by copy because the handler runs long after this call
            // to route has returned; the fixture's members are reached by reference.
            s.Post(path, [&, status, body](const httplib::Request& req, httplib::Response& res) {
                {
                    std::lock_guard lock(seenMutex_);
                    seenMethod_ = req.method;
                    seenType_ = req.get_header_value("Content-Type");
                    seenAccept_ = req.get_header_value("Accept");
                    seenBody_ = req.body;
                }
                res.status = status;
                res.set_content(body, "application/json");
            });
        };
        // One reply for each way to be judged: accepted, refused, no "succ" field, not JSON at
        // all, and a 503 whose body says success.
        route("/pass/ssoGetIP", 200, R"({"action":7,"succ":true,"err":0,"err_t":3,"ip":"10.0.0.1"})");
        route("/refused/ssoGetIP", 200, R"({"succ":false,"err":5})");
        route("/missing/ssoGetIP", 200, R"({"action":1})");
        route("/garbage/ssoGetIP", 200, "<html>busy</html>");
        route("/broken/ssoGetIP", 503, R"({"succ":true})");
    });
    const std::string base = server.BaseUrl();
    Probe::Init(std::vector<std::string>{base + "/pass/", base + "/refused/", base + "/missing/", base + "/garbage/",
                                         base + "/broken/"});
    Probe::TestUrls();
    // The clock has not moved, so these outcomes come from the replies and not from the window's
    // end.
    ASSERT_TRUE(WaitFor([] { return Probe::AllFinished(); }));
    EXPECT_TRUE(Probe::Testing()); // the window stays open after every answer

    EXPECT_TRUE(At(0).Passed());
    ASSERT_TRUE(At(0).ResultObject());
    EXPECT_EQ(At(0).ResultObject()->Print(), "action=7 succ=True err=0 err_t=3 ip=10.0.0.1");
    EXPECT_GE(At(0).TickCost(), 0);
    // Success as a status only means that a reply with a good HTTP status arrived. Passing also
    // needs "succ" to be true, so a refusal, a missing field and a page of HTML all finish with
    // Success and do not pass.
    for (int i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(i).Status(), TestStatus::Success);
        EXPECT_FALSE(At(i).Passed());
    }
    // Text that does not parse leaves no result object, but the raw reply is kept.
    EXPECT_FALSE(At(3).ResultObject());
    EXPECT_EQ(At(3).Result(), "<html>busy</html>");
    EXPECT_EQ(At(4).Status(), TestStatus::Error);
    // rfind with position 0 matches only at the start, so this tests for the prefix. The 503 is an
    // error although its body holds "succ":true.
    EXPECT_EQ(At(4).Error()->rfind("Exception: ", 0), 0u);
    EXPECT_NE(At(4).Error()->find("503"), std::string::npos);
    EXPECT_FALSE(At(4).Passed());

    EXPECT_EQ(Probe::PassedCollection(), (std::vector<int32_t>{0}));
    // The values are those of whichever request was recorded last; the checks fit any of the five,
    // as they were all sent the same way.
    std::lock_guard lock(seenMutex_);
    EXPECT_EQ(seenMethod_, "POST");
    EXPECT_EQ(seenType_, "text/html;charset=UTF-8");
    EXPECT_EQ(seenAccept_, "*/*");
    EXPECT_EQ(seenBody_, "");
}

TEST_F(SSOTesterHttpWebRequestTest, AServerSilentUntilTheWindowEndsTimesOutAndItsLateAnswerIsIgnored) {
    // Declared before the server, and so destroyed after it, because the handler writes to it.
    std::atomic<bool> answered{false};
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Post("/slow/ssoGetIP", [&](const httplib::Request&, httplib::Response& res) {
            // Holds the reply back in real time until the test releases it, while the run's window
            // follows the manual clock. The test can thus end the window first without waiting 12
            // seconds.
            WaitFor([&] { return release_.load(); }, 5000);
            res.set_content(R"({"succ":true})", "application/json");
            answered = true;
        });
    });
    Probe::Init(std::vector<std::string>{server.BaseUrl() + "/slow/"});
    Probe::TestUrls();
    // Long enough for a false early outcome to appear; the manual clock stands still, so the
    // window cannot end meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(At(0).Status(), TestStatus::Pending);

    // Half a second past the 12-second window. The timer's stop gives the pending tester its
    // Timeout.
    clock_->Advance(12.5);
    ASSERT_TRUE(WaitFor([] { return !Probe::Testing(); }));
    EXPECT_EQ(At(0).Status(), TestStatus::Timeout);
    EXPECT_EQ(At(0).Error(), "Time out");

    // Only now does the server answer, with a reply that would have passed in time. The wait and
    // the short sleep give it the chance to reach the tester, whose Timeout must stand.
    release_ = true;
    WaitFor([&] { return answered.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(At(0).Status(), TestStatus::Timeout);
    EXPECT_FALSE(Probe::AnyPassed());
}

TEST_F(SSOTesterHttpWebRequestTest, ConnectionLimitIsRaisedToTheUrlCountOnly) {
    // The limit is shared by the whole process, so it is saved here and put back at the end for
    // the tests that follow.
    const int before = engine::HttpRequest::DefaultConnectionLimit();
    engine::HttpRequest::SetDefaultConnectionLimit(2);
    // Eight URLs lift a limit of 2 to 8, while the limit of 10 set below is left alone: the call
    // raises and never lowers.
    Probe::RaiseConnectionLimit(8);
    EXPECT_EQ(engine::HttpRequest::DefaultConnectionLimit(), 8);
    engine::HttpRequest::SetDefaultConnectionLimit(10);
    Probe::RaiseConnectionLimit(8);
    EXPECT_EQ(engine::HttpRequest::DefaultConnectionLimit(), 10);
    engine::HttpRequest::SetDefaultConnectionLimit(before);
}

} // namespace
