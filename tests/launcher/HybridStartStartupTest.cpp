// The network check's dialog rhythm and the SSO probe rounds' dialog, on the manual clock.
#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/Time.h"
#include "engine/io/Application.h"
#include "engine/net/Reachability.h"
#include "engine/sdk/AttributionSdk.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/SSOTesterHttpWebRequest.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace ZorvaHybrid;

namespace {

// The reachability override, the current SDK and the probe window sit in static state, so a test
// that left one behind would change the next; TearDown puts each back before the base fixture
// goes.
class HybridStartStartupTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        BaseDefine::IsInitSDK = true;
        engine::sdk::IAttributionSdk::SetCurrent(sdk_);
    }
    void TearDown() override {
        engine::Reachability::SetOverride(std::nullopt);
        engine::sdk::IAttributionSdk::SetCurrent(nullptr);
        SSOTesterHttpWebRequest::Clear();
        LauncherFixture::TearDown();
    }

    // Held by the fixture as well as by the SDK's static slot, so a test can read the recorded
    // events directly.
    std::shared_ptr<engine::sdk::StandInAttributionSdk> sdk_ = std::make_shared<engine::sdk::StandInAttributionSdk>();
};

TEST_F(HybridStartStartupTest, NoNetworkDialogComesAfter16ChecksThenAfter26More) {
    engine::Reachability::SetOverride(engine::NetworkReachability::NotReachable);
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    // No automatic answer: the dialog stays up until the test presses it, which keeps the moment
    // of the second count known.
    log->pressRetry = false;
    auto done = runner_.Start(HybridStartTestAccess::CheckNetwork(screen.Launcher()));
    auto& player = runner_.Player();
    // Frames of 1/16 s (exact in binary): each 0.2 s wait of a check ends after 4 frames, 0.25 s.
    const double dt = 0.0625, check = 0.25;

    ASSERT_TRUE(player.RunUntil([&] { return !log->dialogs.empty(); }, 30, dt));
    const double first = engine::Time::time();
    // 16 checks of 0.25 s make 4 s on a clock that began at 0. Sums of 1/16 s carry no rounding,
    // so the exact compare holds.
    EXPECT_DOUBLE_EQ(first, 16 * check);
    screen.PressFirst();
    ASSERT_TRUE(player.RunUntil([&] { return log->dialogs.size() == 2; }, 30, dt));
    // Counted from the first dialog: 26 checks of 0.25 s are 6.5 s. The press takes no clock time,
    // because no frame runs between the reading and it.
    EXPECT_DOUBLE_EQ(engine::Time::time() - first, 26 * check);

    // The network comes back while the dialog is up: it closes without a press and the check ends.
    engine::Reachability::SetOverride(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(player.RunUntil([&] { return *done; }, 5, dt));
    player.Step();
    EXPECT_FALSE(screen.Container()->activeInHierarchy());
    EXPECT_EQ(log->dialogs.size(), 2u);
}

TEST_F(HybridStartStartupTest, ThreeFailedProbeRoundsAskAndEitherAnswerTriesAgain) {
    // Both atomics are shared with the server's handler threads. They are declared before the
    // server, so they outlive it.
    std::atomic<int> probes{0};
    std::atomic<bool> pass{false};
    LoopbackHttpServer sso([&](httplib::Server& s) {
        s.Post("/ssoGetIP", [&](const httplib::Request&, httplib::Response& res) {
            ++probes;
            // The flag is read for each request, so setting it later changes the answers of the
            // running server.
            res.set_content(pass ? R"({"succ":true})" : R"({"succ":false})", "application/json");
        });
    });
    auto settings = std::make_shared<RuntimeData>();
    // The launcher's path is joined straight to this URL, hence the slash at its end; the route
    // above expects /ssoGetIP.
    settings->_serverSSOUrls = {sso.BaseUrl() + "/"};
    RuntimeData::ResetForTests(settings);

    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    log->pressRetry = false;
    auto done = runner_.Start(HybridStartTestAccess::SSOTest(screen.Launcher()));
    auto& player = runner_.Player();
    ASSERT_TRUE(player.RunUntil([&] { return !log->dialogs.empty(); }, 120));
    EXPECT_FALSE(*done);
    // The second of each three rounds falls inside the first's 12 s window and starts no probe.
    EXPECT_EQ(probes.load(), 2);
    // The dialog alone reports nothing: the event belongs to the press.
    EXPECT_TRUE(sdk_->events.empty());

    player.Step();
    screen.PressFirst(); // "TryAgain"
    // No frame runs between the press and this check, so the event must be sent within the press
    // itself.
    ASSERT_EQ(sdk_->events.size(), 1u);
    EXPECT_EQ(sdk_->events[0].name, "SSOConnectFailed_Retry");
    EXPECT_EQ(sdk_->events[0].values.count("uid"), 1u);
    EXPECT_EQ(sdk_->events[0].values.count("deviceId"), 1u);

    pass = true;
    ASSERT_TRUE(player.RunUntil([&] { return *done; }, 120));
    // Still the one dialog from before: the rounds after the press ended in success without asking
    // again.
    EXPECT_EQ(log->dialogs.size(), 1u);
}

} // namespace
