// The probe tester run again on the same testers: the completion of the earlier run's aborted request,
// arriving late, does not decide the new run.
#include "launcher/SSOTesterHttpWebRequest.h"

#include "engine/core/Clock.h"
#include "engine/net/HttpRequest.h"
#include "engine/tasks/PoolTimer.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ZorvaHybrid {
// Delivers a completion as the tester's request of run `run` would.
class SSOTesterHttpWebRequestTestAccess {
public:
    static uint64_t CurrentRun(SSOTesterHttpWebRequest& t) {
        std::lock_guard lock(t.Lock());
        return t.run_;
    }
    static void Complete(SSOTesterHttpWebRequest& t, uint64_t run, const engine::HttpResponse& r) { t.OnResponse(run, r); }
};
} // namespace ZorvaHybrid

using namespace ZorvaHybrid;
using Probe = SSOTesterHttpWebRequest;

namespace {

bool WaitFor(const std::function<bool()>& cond) {
    for (int i = 0; i < 3000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
}

TEST(SSOProbeLateCompletionTest, AnAbortedProbesLateCompletionDoesNotEndTheNextRun) {
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Clock::SetCurrent(clock);
    std::atomic<bool> release{false};
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Post("/ssoGetIP", [&](const httplib::Request&, httplib::Response& res) {
            WaitFor([&] { return release.load(); }); // never answers within a run
            res.set_content(R"({"succ":true})", "application/json");
        });
    });
    Probe::Init(std::vector<std::string>{server.BaseUrl() + "/"});
    auto& tester = *(*Probe::Testers())[0];

    Probe::TestUrls();
    const uint64_t first = SSOTesterHttpWebRequestTestAccess::CurrentRun(tester);
    clock->Advance(12.5); // the run's window ends: the probe is aborted
    ASSERT_TRUE(WaitFor([] { return !Probe::Testing(); }));
    EXPECT_EQ(tester.Status(), TestStatus::Timeout);

    Probe::TestUrls();
    engine::HttpResponse aborted;
    aborted.Aborted = true;
    aborted.Error = "The request was aborted";
    SSOTesterHttpWebRequestTestAccess::Complete(tester, first, aborted);
    EXPECT_FALSE(tester.Finished());
    EXPECT_EQ(tester.Status(), TestStatus::Pending);

    release = true;
    clock->Advance(60);
    WaitFor([] { return !Probe::Testing(); });
    Probe::Clear();
    engine::Clock::SetCurrent(nullptr);
}

} // namespace
