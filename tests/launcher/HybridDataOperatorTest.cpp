// The attempt loop: attempt and time limits, the input check and the first outcome winning, on the manual clock.
#include "launcher/HybridDataOperator.h"

#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace ZorvaHybrid;

namespace {

// An operator whose attempts take `attemptSeconds` of clock time and then do what `onAttempt` says.
class ScriptedOperator : public HybridDataOperator {
public:
    // With the defaults an attempt takes no time and sets no outcome, so the loop ends through one
    // of its limits.
    ScriptedOperator(int32_t retryCount, float timeout, bool checkInput, double attemptSeconds = 0,
                     std::function<void(ScriptedOperator&)> onAttempt = {})
        : HybridDataOperator(retryCount, timeout, checkInput),
          attemptSeconds_(attemptSeconds),
          onAttempt_(std::move(onAttempt)) {}
    std::string LogTag() const override { return "Scripted"; }
    using HybridDataOperator::Fail;
    using HybridDataOperator::SafeDispose;
    using HybridDataOperator::Succeed;
    int attempts = 0;

protected:
    engine::Routine OperationAction() override {
        ++attempts;
        // The wait runs on the manual clock, so an attempt of six seconds uses up the time limit
        // without a real delay.
        co_await engine::WaitForSeconds(attemptSeconds_);
        if (onAttempt_) onAttempt_(*this);
    }

private:
    double attemptSeconds_;
    std::function<void(ScriptedOperator&)> onAttempt_;
};

// One row holds the operator's settings followed by the number of attempts and the error text they
// must lead to.
struct LimitCase {
    const char* name;
    int32_t retryCount;
    float timeout;
    bool checkInput;
    double attemptSeconds;
    int attempts;
    const char* error;
};

// Makes a failed case show its name instead of the raw bytes of the struct.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class HybridDataOperatorLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(HybridDataOperatorLimits, EndsWithTheRightAttemptsAndText) {
    const LimitCase& c = GetParam();
    ManualFrameRunner runner;
    auto op = std::make_shared<ScriptedOperator>(c.retryCount, c.timeout, c.checkInput, c.attemptSeconds);
    // Time advances by a sixtieth of a second per frame, with no real pause in between.
    ASSERT_TRUE(runner.Run(op->Operation(), 600, 1.0 / 60, /*realPause=*/0));
    EXPECT_EQ(op->attempts, c.attempts);
    EXPECT_TRUE(op->Finish());
    EXPECT_FALSE(op->Success());
    EXPECT_EQ(op->Error(), std::optional<std::string>(c.error));
}

// The limits are tested after an attempt, not during it. With 10 seconds and attempts of 6, the
// second starts at 6 and ends at 12, past the deadline. If that was also the last one permitted,
// the attempt limit's text wins. For the same reason a count of 0 still runs one attempt when the
// input check is off; with the check on, counts below 1 and a passed deadline are refused
// beforehand, the count being tested first.
INSTANTIATE_TEST_SUITE_P(
    Cases, HybridDataOperatorLimits,
    ::testing::Values(
        LimitCase{"ThreeAttemptsThenTheAttemptLimit", 3, 30, true, 1, 3, "Operation failed, max retry reached :3"},
        LimitCase{"DeadlineBetweenAttempts", 5, 10, true, 6, 2, "Operation failed, timeout"},
        LimitCase{"BothLimitsAfterOneAttemptGiveTheAttemptText", 2, 10, true, 6, 2,
                  "Operation failed, max retry reached :2"},
        LimitCase{"ZeroAttemptsWithTheCheckOffStillRunsOne", 0, 30, false, 0, 1,
                  "Operation failed, max retry reached :0"},
        LimitCase{"NegativeAttemptsWithTheCheckOn", -2, 30, true, 0, 0,
                  "CheckInput failed, maxRetryCount = -2, smaller than 1"},
        LimitCase{"AlreadyPastTheDeadline", 3, -1, true, 0, 0, "CheckInput failed, already timeout"},
        LimitCase{"FirstFailedCheckTextStays", 0, -1, true, 0, 0,
                  "CheckInput failed, maxRetryCount = 0, smaller than 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HybridDataOperator, TimeLimitCountsFromConstruction) {
    ManualFrameRunner runner;
    // The clock is set before the operator is built because the deadline is fixed there: 100 + 30
    // = 130. Time spent waiting to be started therefore counts against the limit.
    runner.Clock().Set(100);
    auto op = std::make_shared<ScriptedOperator>(3, 30, true, 1);
    EXPECT_FLOAT_EQ(op->Deadline(), 130);
    // Started only after its time is up, it fails its input check without an attempt.
    runner.Clock().Set(131);
    ASSERT_TRUE(runner.Run(op->Operation()));
    EXPECT_EQ(op->attempts, 0);
    EXPECT_EQ(op->Error(), std::optional<std::string>("CheckInput failed, already timeout"));
}

TEST(HybridDataOperator, FirstOutcomeWins) {
    ManualFrameRunner runner;
    // Both outcomes are set within one attempt. The late failure must neither undo the success nor
    // leave an error text behind.
    auto succeeded = std::make_shared<ScriptedOperator>(3, 30, true, 0, [](ScriptedOperator& o) {
        o.Succeed();
        o.Fail("late");
    });
    ASSERT_TRUE(runner.Run(succeeded->Operation()));
    EXPECT_TRUE(succeeded->Success());
    EXPECT_EQ(succeeded->Error(), std::nullopt);
    EXPECT_EQ(succeeded->attempts, 1);

    // The reverse order: after the first failure, a second one must not replace the text and a
    // success must not clear it.
    auto failed = std::make_shared<ScriptedOperator>(3, 30, true, 0, [](ScriptedOperator& o) {
        o.Fail("first");
        o.Fail("second");
        o.Succeed();
    });
    ASSERT_TRUE(runner.Run(failed->Operation()));
    EXPECT_FALSE(failed->Success());
    EXPECT_EQ(failed->Error(), std::optional<std::string>("first"));
    // Kept for comparison after the second run. The clock moves on in between, so a finish time
    // that was written again would differ.
    const float finishTime = failed->FinishTime();

    // A finished operator runs no further attempt and keeps its outcome.
    runner.Clock().Advance(5);
    ASSERT_TRUE(runner.Run(failed->Operation()));
    EXPECT_EQ(failed->attempts, 1);
    EXPECT_EQ(failed->FinishTime(), finishTime);
}

TEST(HybridDataOperator, SafeDisposeReleasesEvenWhenThePreStepThrows) {
    auto object = std::make_shared<int>(1);
    // The step before the release may fail, but its exception must not reach the caller or prevent
    // the pointer from being cleared. The pointer is taken by reference, so the caller's own
    // variable becomes null.
    ScriptedOperator::SafeDispose(object, [] { throw std::runtime_error("abort failed"); });
    EXPECT_EQ(object, nullptr);
    std::shared_ptr<int> none;
    bool ran = false;
    // With nothing to release, the step is skipped, so it may rely on the object being there.
    ScriptedOperator::SafeDispose(none, [&ran] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
