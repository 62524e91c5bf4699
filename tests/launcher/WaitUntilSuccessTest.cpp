// Retry rounds: tuning minimums and growth, workers per round, missing and rejected operators, the chooser.
#include "launcher/WaitUntilSuccess.h"

#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace ZorvaHybrid;

namespace {

// Succeeds or fails finally in its first attempt, as told.
class OutcomeOperator : public HybridDataOperator {
public:
    OutcomeOperator(int32_t retryCount, int32_t timeout, bool succeed)
        : HybridDataOperator(retryCount, static_cast<float>(timeout), true), succeed_(succeed) {}
    std::string LogTag() const override { return "Outcome"; }

protected:
    engine::Routine OperationAction() override {
        // Waiting one frame means an attempt never ends in the call that starts it, so a round has
        // to await its operator.
        co_await engine::NextFrame{};
        if (succeed_) Succeed();
        else Fail("no");
    }

private:
    bool succeed_;
};

using Rounds = WaitUntilSuccess<OutcomeOperator>;

// Records the factory's calls; operator number n (from 0) succeeds when `succeeds(n)`.
struct Factory {
    std::function<bool(int)> succeeds = [](int) { return false; };
    // When set, the getter records the call and then returns null, so the number of workers asked
    // for can still be counted.
    bool giveNone = false;
    std::vector<std::pair<int32_t, int32_t>> calls;
    // Runs parallel to `calls`: entry i is the engine time at which operator i was requested,
    // which lets a test tell a pause between rounds from the gap within one.
    std::vector<double> callTimes;
    Rounds::OperatorGetter Getter() {
        // The lambda holds `this`, so the Factory must outlive the run. Reading the size before
        // the call is recorded makes the first operator number 0.
        return [this](int32_t r, int32_t t) -> std::shared_ptr<OutcomeOperator> {
            const int n = static_cast<int>(calls.size());
            calls.emplace_back(r, t);
            callTimes.push_back(engine::Time::realtimeSinceStartup());
            if (giveNone) return nullptr;
            return std::make_shared<OutcomeOperator>(r, t, succeeds(n));
        };
    }
};

// A chooser that answers `finish` at once for the first `rounds` failed rounds, then true.
Rounds::Chooser AnswerAtOnce(int rounds, std::vector<std::string>* texts) {
    // The count is shared because the lambda may be copied; a plain captured int would count
    // separately in each copy. With rounds = 1 the first question gives 1 > 1, false, and the
    // second 2 > 1, true.
    auto asked = std::make_shared<int>(0);
    return [=](const std::string& text, Rounds::Answer answer) {
        texts->push_back(text);
        answer(++*asked > rounds);
    };
}

TEST(WaitUntilSuccess, MinimumsFirstThenGrowthPerRound) {
    ManualFrameRunner runner;
    Factory factory;
    std::vector<std::string> texts;
    // The order is retry count, timeout, growth of each, then workers. The -1 and 0 values are
    // below the minimums, so round one uses 3 tries, 30 timeout and 3 workers, and round two adds
    // 2 and 10, giving 5 and 40.
    ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter(), {}, AnswerAtOnce(1, &texts), -1, -1, 0, 0, -1)));
    using Call = std::pair<int32_t, int32_t>;
    EXPECT_EQ(factory.calls, (std::vector<Call>{{3, 30}, {3, 30}, {3, 30}, {5, 40}, {5, 40}, {5, 40}}));
    // Each failed round asks once, and operators that fail with "no" still leave the chooser's
    // text empty.
    EXPECT_EQ(texts, (std::vector<std::string>{"", ""}));
}

TEST(WaitUntilSuccess, LargerTuningValuesAreKept) {
    ManualFrameRunner runner;
    Factory factory;
    std::vector<std::string> texts;
    // All five values exceed or equal their minimums and are used as given: the second round gets
    // 6 + 4 = 10 tries and 60 + 20 = 80 timeout.
    ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter(), {}, AnswerAtOnce(1, &texts), 6, 60, 4, 20, 3)));
    EXPECT_EQ(factory.calls.front(), std::make_pair(6, 60));
    EXPECT_EQ(factory.calls.back(), std::make_pair(10, 80));
}

TEST(WaitUntilSuccess, WorkersPerRoundHaveAMinimumOfThree) {
    for (auto [workers, expected] : {std::pair{5, 5}, std::pair{1, 3}}) {
        ManualFrameRunner runner;
        Factory factory;
        std::vector<std::string> texts;
        // Answering true at the first question stops after one round, so the number of calls
        // equals the workers of that round: 5 stays 5, while 1 is raised to 3.
        ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter(), {}, AnswerAtOnce(0, &texts), -1, -1, 0, 0, workers)));
        EXPECT_EQ(factory.calls.size(), static_cast<size_t>(expected)) << "workerCount " << workers;
        EXPECT_EQ(texts.size(), 1u);
    }
}

TEST(WaitUntilSuccess, FactoryGivingNoneFailsTheRoundAndAsksTheChooser) {
    ManualFrameRunner runner;
    Factory factory;
    factory.giveNone = true;
    std::vector<std::string> texts;
    // A null operator uses up its worker's turn like a failed one. The run still finishes, because
    // the chooser's true ends it without any success.
    ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter(), {}, AnswerAtOnce(0, &texts))));
    EXPECT_EQ(factory.calls.size(), 3u);
    EXPECT_EQ(texts.size(), 1u);
}

TEST(WaitUntilSuccess, RoundStopsAtTheFirstAcceptedOperator) {
    ManualFrameRunner runner;
    Factory factory;
    // Operator 0 fails and operator 1 succeeds, so the third worker is never requested. The
    // checker sees only the successful operator, hence one check for two calls.
    factory.succeeds = [](int n) { return n == 1; };
    int checked = 0;
    ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter(), [&checked](const std::shared_ptr<OutcomeOperator>& op) {
        ++checked;
        return op->Success();
    })));
    EXPECT_EQ(factory.calls.size(), 2u);
    EXPECT_EQ(checked, 1);
}

TEST(WaitUntilSuccess, CheckerThatRaisesRejectsOnlyThatOperator) {
    ManualFrameRunner runner;
    Factory factory;
    factory.succeeds = [](int) { return true; };
    int checked = 0;
    std::vector<std::string> texts;
    auto checker = [&checked](const std::shared_ptr<OutcomeOperator>&) -> bool {
        // The exception counts as a rejection and doesn't leave the run: the next worker in the
        // same round is accepted, so the chooser is never asked.
        if (++checked == 1) throw std::runtime_error("bad reply");
        return true;
    };
    ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter(), checker, AnswerAtOnce(0, &texts))));
    EXPECT_EQ(factory.calls.size(), 2u);
    EXPECT_TRUE(texts.empty());
}

TEST(WaitUntilSuccess, LaterAnswerIsAwaitedAndTrueEndsWithoutAnotherOperator) {
    ManualFrameRunner runner;
    Factory factory;
    Rounds::Answer pending;
    auto done = runner.Start(Rounds::Run(factory.Getter(), {},
                                         [&pending](const std::string&, Rounds::Answer a) { pending = std::move(a); }));
    ASSERT_TRUE(runner.Player().RunUntil([&] { return static_cast<bool>(pending); }, 10));
    // Thirty more frames with the answer still held back show that the run neither starts another
    // round nor finishes on its own.
    for (int i = 0; i < 30; ++i) runner.Player().Step();
    EXPECT_EQ(factory.calls.size(), 3u);
    EXPECT_FALSE(*done);

    // Emptying `pending` before calling the answer matters: the next wait would otherwise end at
    // once on the old answer, and clearing it afterwards could wipe a new one stored during the
    // call.
    std::exchange(pending, {})(false);
    ASSERT_TRUE(runner.Player().RunUntil([&] { return static_cast<bool>(pending); }, 10));
    EXPECT_EQ(factory.calls.size(), 6u);
    std::exchange(pending, {})(true);
    ASSERT_TRUE(runner.Player().RunUntil([&] { return *done; }, 10));
    EXPECT_EQ(factory.calls.size(), 6u);
}

TEST(WaitUntilSuccess, WithoutChooserPausesBetweenRoundsUntilAccepted) {
    ManualFrameRunner runner;
    Factory factory;
    factory.succeeds = [](int n) { return n == 7; }; // the second worker of the third round
    // With no checker, an operator's own success is enough to accept it. Operators 0 to 2 and 3 to
    // 5 fill two failed rounds, and 6 and 7 belong to the third, whose tuning has grown twice: 3 +
    // 2 * 2 = 7 and 30 + 2 * 10 = 50.
    ASSERT_TRUE(runner.Run(Rounds::Run(factory.Getter())));
    ASSERT_EQ(factory.calls.size(), 8u);
    EXPECT_EQ(factory.calls.back(), std::make_pair(7, 50));
    // Each operator here takes one frame; between rounds comes the 0.2 s pause.
    EXPECT_GE(factory.callTimes[3] - factory.callTimes[2], 0.2);
    // Calls 1 and 2 are workers of the same round, so no pause may separate them; calls 2 and 3
    // straddle the round boundary.
    EXPECT_LT(factory.callTimes[2] - factory.callTimes[1], 0.1);
}

} // namespace
