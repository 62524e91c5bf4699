/*
 * Checks when coroutines start, wait, resume and stop. A test starts a routine on a Host
 * component, moves the manual clock with Player::Step, and reads locals that the routine writes
 * through references. StartCoroutine runs the body up to its first wait, and later parts run
 * inside Step. The locals must therefore outlive the frames in which the routine can still run.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct Host : Behaviour {};

class RoutineTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the clock goes to the player, and the host object is
    // created once the player exists.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Player player{clock};
    Host* host = GameObject::Create("host")->AddComponent<Host>();
};

Routine WaitScaled(double seconds, bool& done) {
    co_await WaitForSeconds(seconds);
    done = true;
}

TEST_F(RoutineTest, ScaledWaitOfTwelveSecondsEndsOnTheManualClock) {
    bool done = false;
    host->StartCoroutine(WaitScaled(12, done));
    player.Step(6);
    EXPECT_FALSE(done);
    // The clock now stands at 11.9 seconds, just short of 12. The next step takes it to 12.1,
    // clear of the limit, so rounding cannot decide the result.
    player.Step(5.9);
    EXPECT_FALSE(done);
    player.Step(0.2);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, TimeScaleSlowsScaledWaitsButNotRealOnes) {
    bool scaled = false, real = false;
    Time::SetTimeScale(0.5);
    host->StartCoroutine(WaitScaled(1, scaled));
    // The flag is a parameter, not a capture: parameters are kept in the coroutine frame, while
    // captures would die with the temporary lambda at the end of this statement.
    host->StartCoroutine([](bool& r) -> Routine {
        co_await WaitForSecondsRealtime(1);
        r = true;
    }(real));
    // At half speed this adds 1.01 real seconds but only 0.505 scaled ones. The second step brings
    // the scaled time to 1.01, past the wait of 1.
    player.Step(1.01);
    EXPECT_TRUE(real);
    EXPECT_FALSE(scaled);
    player.Step(1.01);
    EXPECT_TRUE(scaled);
}

Routine Child(std::vector<std::string>& log) {
    log.push_back("child start");
    co_await NextFrame{};
    log.push_back("child end");
}

Routine Parent(std::vector<std::string>& log) {
    log.push_back("parent start");
    co_await Child(log);
    log.push_back("parent resumed frame " + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, NestedRoutineStartsAtOnceAndResumesItsCallerInTheSameFrame) {
    std::vector<std::string> log;
    host->StartCoroutine(Parent(log));
    // No step has run yet, so both starts must have happened inside StartCoroutine.
    ASSERT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    player.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent resumed frame 1"}));
}

TEST_F(RoutineTest, WaitsAreNeverOverInTheFrameTheyBegin) {
    int steps = 0;
    host->StartCoroutine([](int& n) -> Routine {
        for (;;) {
            ++n;
            // The condition already holds, yet the wait must still give up the frame; otherwise
            // this loop would never return from StartCoroutine. One pass at the start and one per
            // step make 3.
            co_await WaitUntil([] { return true; });
        }
    }(steps));
    EXPECT_EQ(steps, 1);
    player.Step();
    player.Step();
    EXPECT_EQ(steps, 3);
}

struct Flag : CustomYieldInstruction {
    bool wait = true;
    bool KeepWaiting() override { return wait; }
};

// Has no engine base class: a shared pointer to a type with IsDone() is enough to be awaited.
struct Op {
    bool done = false;
    bool IsDone() const { return done; }
};

TEST_F(RoutineTest, WaitObjectsAndAsyncOperations) {
    auto flag = std::make_shared<Flag>();
    auto op = std::make_shared<Op>();
    int stage = 0;
    host->StartCoroutine([](std::shared_ptr<Flag> f, std::shared_ptr<Op> o, int& s) -> Routine {
        co_await f;
        s = 1;
        co_await o;
        s = 2;
    }(flag, op, stage));
    player.Step();
    EXPECT_EQ(stage, 0);
    flag->wait = false;
    // The routine passes the flag and starts waiting for the operation in this same step, so the
    // stage stops at 1.
    player.Step();
    EXPECT_EQ(stage, 1);
    op->done = true;
    player.Step();
    EXPECT_EQ(stage, 2);
}

TEST_F(RoutineTest, ExceptionInNestedRoutineReachesTheCallerAndAnUncaughtOneIsLogged) {
    LogCapture capture;
    std::string caught;
    // Waits a frame before throwing, so the exception arises inside Step and not inside
    // StartCoroutine.
    auto thrower = []() -> Routine {
        co_await NextFrame{};
        throw InvalidOperationException("boom");
    };
    host->StartCoroutine([](auto t, std::string& c) -> Routine {
        try {
            co_await t();
        } catch (const InvalidOperationException& e) {
            c = e.what();
        }
        // Started in the first step, right after the catch. It throws in the second step with no
        // handler around it, and the error goes to the log instead of out of Step.
        co_await t();
    }(thrower, caught));
    player.Step();
    EXPECT_EQ(caught, "boom");
    player.Step();
    EXPECT_TRUE(capture.Contains("InvalidOperationException: boom"));
}

TEST_F(RoutineTest, DestroyingOrDeactivatingTheOwnerStopsItsRoutines) {
    int ticks = 0;
    auto loop = [](int& n) -> Routine {
        for (;;) {
            co_await NextFrame{};
            // Counts after the wait, so starting the routine leaves the count at 0 and each step
            // it lives through adds one.
            ++n;
        }
    };
    host->StartCoroutine(loop(ticks));
    player.Step();
    EXPECT_EQ(ticks, 1);
    host->gameObject()->SetActive(false);
    player.Step();
    EXPECT_EQ(ticks, 1);

    auto* other = GameObject::Create("other")->AddComponent<Host>();
    int otherTicks = 0;
    other->StartCoroutine(loop(otherTicks));
    Object::Destroy(other->gameObject());
    player.Step(); // destroyed at the end of this frame, after its routine stepped
    player.Step();
    EXPECT_EQ(otherTicks, 1);
}

TEST_F(RoutineTest, RoutineMayDestroyItsOwnObjectImmediately) {
    bool after = false;
    host->StartCoroutine([](Host* h, bool& a) -> Routine {
        co_await NextFrame{};
        Object::DestroyImmediate(h->gameObject());
        a = true; // the frame stays alive until the routine yields or ends
    }(host, after));
    player.Step();
    // One more frame with the owner gone, to show that stepping goes on normally afterwards.
    player.Step();
    EXPECT_TRUE(after);
    EXPECT_EQ(GameObject::Find("host"), nullptr);
}

} // namespace
