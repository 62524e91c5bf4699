// The SSO tester framework on a fake tester type whose outcomes the test decides, on the manual clock.
#include "launcher/SSOTesterBase.h"

#include "engine/core/Clock.h"
#include "engine/tasks/PoolTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ZorvaHybrid;

namespace {

// A tester that does no work of its own: after the start it stays pending until the test calls
// Answer or Finish, or the framework stops it. The framework's state is static per tester type, so
// runs here do not mix with those of the real testers.
class FakeTester : public SSOTesterBase<FakeTester> {
public:
    std::string TesterName() const override { return "Fake"; }
    void Answer(TestStatus s, int64_t cost) {
        FinishTest(s, s == TestStatus::Success ? std::nullopt : std::optional<std::string>("failed"),
                   s == TestStatus::Success ? std::optional<std::string>("ok") : std::nullopt);
        // Set after FinishTest so that the cost chosen by the test is the one that stands when the
        // testers are ranked.
        SetTickCost(cost);
    }
    void Finish(TestStatus s, const std::string& error) { FinishTest(s, error, std::nullopt); }
    // Starts are counted on the thread that calls TestUrls, which is the test's own. Stops can
    // also come from the window's timer on a pool thread, so that counter is atomic.
    int starts = 0;
    std::atomic<int> stops{0};

protected:
    void DoStartTest() override {
        ++starts;
        // A URL containing "throw" makes the start itself fail, which lets a test choose the
        // failing tester by its URL alone.
        if (Url()->find("throw") != std::string::npos) throw engine::FormatException("bad url");
    }
    void DoStopTest() override {
        ++stops;
        FinishTest(TestStatus::Timeout, "Time out", std::nullopt);
    }
};

using Framework = SSOTesterBase<FakeTester>;

// The reference is good until the next Init or Clear, which replace or drop the testers. After a
// new Init, call At again to reach the new ones.
FakeTester& At(int i) { return *(*Framework::Testers())[static_cast<size_t>(i)]; }

// Waits in real time for work on pool threads; advancing the manual clock makes a timer due but
// does not wait for its callback.
bool WaitFor(const std::function<bool()>& cond) {
    for (int i = 0; i < 2000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

class SSOTesterBaseTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Clock::SetCurrent(clock_); }
    void TearDown() override {
        // Let every stop timer of this test fire on its own clock before the next test starts.
        clock_->Advance(60);
        std::atomic<bool> flushed{false};
        engine::PoolTimer::Once(0, [&] { flushed = true; });
        WaitFor([&] { return flushed.load() && !Framework::Testing(); });
        Framework::Clear();
        engine::Clock::SetCurrent(nullptr);
    }
    // Starts a run over `n` URLs and finishes them with the given outcomes and costs.
    void Run(const std::vector<std::pair<TestStatus, int64_t>>& outcomes) {
        std::vector<std::string> urls;
        for (size_t i = 0; i < outcomes.size(); ++i) urls.push_back("http://sso" + std::to_string(i) + "/");
        Framework::Init(urls);
        Framework::TestUrls();
        // Answers come from the test thread right after the start, so every tester is finished
        // when Run returns. The window is still open, though, and Testing stays true.
        for (size_t i = 0; i < outcomes.size(); ++i) At(static_cast<int>(i)).Answer(outcomes[i].first, outcomes[i].second);
    }
    std::vector<int> Picks(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(Framework::NextSafeIndex());
        return out;
    }
    std::shared_ptr<engine::ManualClock> clock_ = std::make_shared<engine::ManualClock>();
};

TEST_F(SSOTesterBaseTest, InitMakesOneTesterPerUrlWithTheProbeUrl) {
    Framework::Init(std::vector<std::string>{"http://a/", ""});
    ASSERT_EQ(Framework::Testers()->size(), 2u);
    EXPECT_EQ(At(0).Index(), 0);
    EXPECT_EQ(At(0).Url(), "http://a/ssoGetIP");
    EXPECT_EQ(At(1).Url(), "ssoGetIP");
    // A tester not yet started already reads InvalidUrl, so a status is an outcome only when
    // Finished is true as well.
    EXPECT_EQ(At(0).Status(), TestStatus::InvalidUrl);
    EXPECT_FALSE(At(0).Finished());
}

TEST_F(SSOTesterBaseTest, EqualCostsGoLowerIndexFirstAndRepeat) {
    // Tester 1 has the lowest cost but failed, so it is never picked. The equal costs of 0 and 2
    // are settled by index, and once both are used the round starts over.
    Run({{TestStatus::Success, 30}, {TestStatus::Error, 1}, {TestStatus::Success, 30}});
    EXPECT_EQ(Picks(6), (std::vector<int>{0, 2, 0, 2, 0, 2}));
}

TEST_F(SSOTesterBaseTest, FastestPassedFirst) {
    // By cost the order is 1 (10), 2 (30), 0 (50), and the fourth pick begins again at 1.
    // PassedCollection is ordered by index and ignores the cost.
    Run({{TestStatus::Success, 50}, {TestStatus::Success, 10}, {TestStatus::Success, 30}});
    EXPECT_EQ(Picks(4), (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(Framework::PassedCollection(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(SSOTesterBaseTest, WithoutAPassEveryUrlInTurn) {
    Run({{TestStatus::Error, 1}, {TestStatus::Timeout, 1}, {TestStatus::InvalidUrl, 1}});
    EXPECT_FALSE(Framework::AnyPassed());
    EXPECT_TRUE(Framework::AllFinished());
    // With no passed tester to prefer, NextSafeIndex still gives an index to try, going round all
    // the URLs in list order.
    EXPECT_EQ(Picks(7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST_F(SSOTesterBaseTest, NextIndexAnswersMinusOneOnceAllPassedAreUsedAndKeepsTheMarks) {
    Run({{TestStatus::Success, 5}, {TestStatus::Error, 1}});
    EXPECT_EQ(Framework::NextIndex(), 0);
    // NextIndex does not start over by itself as NextSafeIndex does: the only passed tester is now
    // used, the failed one does not count, and -1 comes back until ResetUsedFlags clears the
    // marks.
    EXPECT_EQ(Framework::NextIndex(), -1);
    EXPECT_TRUE(At(0).Used());
    EXPECT_FALSE(Framework::AnyPassedNotUsed());
    Framework::ResetUsedFlags();
    EXPECT_EQ(Framework::NextIndex(), 0);
}

TEST_F(SSOTesterBaseTest, FirstOutcomeWins) {
    Run({{TestStatus::Success, 7}});
    // A second finish changes nothing: neither the status nor the error text of the late call gets
    // in, and the first result stays.
    At(0).Finish(TestStatus::Error, "late");
    EXPECT_EQ(At(0).Status(), TestStatus::Success);
    EXPECT_EQ(At(0).Result(), "ok");
    EXPECT_EQ(At(0).Error(), std::nullopt);
}

TEST_F(SSOTesterBaseTest, StartFailureFinishesWithTheErrorText) {
    Framework::Init(std::vector<std::string>{"http://throw/", "http://ok/"});
    Framework::TestUrls();
    // The exception does not leave TestUrls. It becomes that tester's outcome, and the next tester
    // is started all the same.
    EXPECT_EQ(At(0).Status(), TestStatus::Error);
    EXPECT_EQ(At(0).Error(), "Exception: FormatException: bad url");
    EXPECT_EQ(At(1).Status(), TestStatus::Pending);
    EXPECT_GT(At(1).TickStart(), 0);
}

TEST_F(SSOTesterBaseTest, RunStaysOpenForTwelveSecondsAndStopsTheCurrentTesters) {
    Framework::Init(std::vector<std::string>{"http://a/"});
    Framework::TestUrls();
    // The only tester is done, yet the run stays open: its end depends on the window and not on
    // the answers.
    At(0).Answer(TestStatus::Success, 1);
    EXPECT_TRUE(Framework::Testing());
    EXPECT_TRUE(Framework::HasNext());

    // A new Init inside the window, then TestUrls: nothing starts.
    Framework::Init(std::vector<std::string>{"http://b/", "http://c/"});
    // TestUrls does nothing while a run is open, so the testers made by the second Init remain
    // unstarted.
    Framework::TestUrls();
    EXPECT_EQ(At(0).starts, 0);
    EXPECT_EQ(At(1).starts, 0);

    // 11.9 seconds and then 0.2 more put the checks on both sides of the 12-second limit. The
    // short real sleep gives a timer that fired too early the time to show itself.
    clock_->Advance(11.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Framework::Testing());

    clock_->Advance(0.2);
    ASSERT_TRUE(WaitFor([] { return !Framework::Testing(); }));
    // The testers current when the window ends take the stop outcome, though they never started.
    EXPECT_EQ(At(0).Status(), TestStatus::Timeout);
    // Being stopped finishes a tester that was never started. The window acts on the testers
    // present when it ends, not on those it was opened for.
    EXPECT_EQ(At(1).Error(), "Time out");
    EXPECT_FALSE(Framework::HasNext());
}

TEST_F(SSOTesterBaseTest, ClearDuringARunStopsEveryTesterAndDropsThem) {
    Framework::Init(std::vector<std::string>{"http://a/", "http://b/"});
    Framework::TestUrls();
    // Holds the list and its testers alive past Clear, so their outcomes and stop counts can still
    // be read.
    auto keep = Framework::Testers();
    Framework::Clear();
    EXPECT_FALSE(Framework::Testing());
    EXPECT_EQ(Framework::Testers(), nullptr);
    for (auto& t : *keep) {
        EXPECT_EQ(t->Status(), TestStatus::Timeout);
        EXPECT_EQ(t->stops, 1);
    }
    // The window's timer later finds no run and stops nothing again.
    clock_->Advance(13);
    // Shows that something must not happen: the clock passes the window, a timer without delay
    // proves the pool is running callbacks, and a short sleep leaves room for a stray stop. The
    // counts must still be 1.
    std::atomic<bool> flushed{false};
    engine::PoolTimer::Once(0, [&] { flushed = true; });
    ASSERT_TRUE(WaitFor([&] { return flushed.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto& t : *keep) EXPECT_EQ(t->stops, 1);
    EXPECT_EQ(Framework::NextSafeIndex(), -1);
    EXPECT_FALSE(Framework::HasNext());
}

TEST_F(SSOTesterBaseTest, EmptyUrlListDoesNothing) {
    // No list and an empty list behave alike. AllFinished is true here because no tester is left
    // unfinished, so it does not mean that any URL was tested; AnyPassed stays false.
    for (const auto& urls : {std::optional<std::vector<std::string>>{}, std::optional(std::vector<std::string>{})}) {
        Framework::Init(urls);
        Framework::TestUrls();
        EXPECT_FALSE(Framework::Testing());
        EXPECT_TRUE(Framework::AllFinished());
        EXPECT_FALSE(Framework::AnyPassed());
        EXPECT_EQ(Framework::NextSafeIndex(), -1);
        EXPECT_TRUE(Framework::PassedCollection().empty());
    }
}

} // namespace
