// A Player on a manual clock that runs one routine to its end, frame by frame, for routine tests.
//
//   ManualFrameRunner runner;
//   ASSERT_TRUE(runner.Run(op->Operation()));   // false when the routine did not end in time
//
// Each frame advances the clock by `dt`; `realPause` real seconds between frames let pool tasks and the
// network thread progress while the clock stands still.
#pragma once

#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/Routine.h"

#include <memory>
#include <utility>

class ManualFrameRunner {
public:
    ManualFrameRunner() : clock_(std::make_shared<engine::ManualClock>()), player_(clock_) {}

    engine::Player& Player() { return player_; }
    engine::ManualClock& Clock() { return *clock_; }

    // Steps frames until the routine ends or `maxSeconds` of clock time have passed; true when it ended.
    bool Run(engine::Routine routine, double maxSeconds = 600, double dt = 1.0 / 60, double realPause = 0.0005) {
        auto done = Start(std::move(routine));
        return player_.RunUntil([&done] { return *done; }, maxSeconds, dt, realPause);
    }

    // Starts a routine without stepping; the flag reads true once it has ended.
    std::shared_ptr<bool> Start(engine::Routine routine) {
        auto done = std::make_shared<bool>(false);
        player_.StartRoutine(Wrap(std::move(routine), done));
        return done;
    }

private:
    static engine::Routine Wrap(engine::Routine inner, std::shared_ptr<bool> done) {
        co_await std::move(inner);
        *done = true;
    }

    std::shared_ptr<engine::ManualClock> clock_;
    engine::Player player_;
};
