// Frame time of the engine: scaled time advancing per frame, and the real-time clock.
#pragma once

#include <cstdint>

namespace engine {

// Read on the main thread; the Player writes it at the start of each frame.
class Time {
public:
    // Scaled seconds at the start of this frame (the sum of the frames' scaled deltas).
    static double time() { return time_; }
    static double deltaTime() { return deltaTime_; }
    static double unscaledTime() { return unscaledTime_; }
    static double unscaledDeltaTime() { return unscaledDeltaTime_; }
    // Real seconds since the application started, read from the engine clock now (not once per frame).
    static double realtimeSinceStartup();
    static int64_t frameCount() { return frameCount_; }
    static double timeScale() { return timeScale_; }
    static void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }

private:
    friend class Player;
    static void Reset();
    static void BeginFrame(double unscaledDelta);
    static inline double time_ = 0;
    static inline double deltaTime_ = 0;
    static inline double unscaledTime_ = 0;
    static inline double unscaledDeltaTime_ = 0;
    static inline int64_t frameCount_ = 0;
    static inline double timeScale_ = 1;
};

} // namespace engine
