/*
 * Advances the frame times: with a time scale of 0.5, a frame of 0.02 seconds adds 0.02 to the
 * unscaled total and 0.01 to the scaled one.
 */
#include "engine/core/Time.h"

#include "engine/core/Clock.h"

namespace engine {

double Time::realtimeSinceStartup() { return Clock::Current()->Now(); }

void Time::Reset() {
    time_ = deltaTime_ = unscaledTime_ = unscaledDeltaTime_ = 0;
    frameCount_ = 0;
    timeScale_ = 1;
}

void Time::BeginFrame(double unscaledDelta) {
    unscaledDeltaTime_ = unscaledDelta;
    unscaledTime_ += unscaledDelta;
    deltaTime_ = unscaledDelta * timeScale_;
    time_ += deltaTime_;
    ++frameCount_;
}

} // namespace engine
