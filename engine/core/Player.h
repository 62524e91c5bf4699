// The frame loop: one Player drives the engine; it steps scenes, behaviours, routines and destruction.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/Routine.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Main thread only; one Player at a time (the last made is current). A frame runs: scene loads, Start of
// new behaviours, Update, routines, LateUpdate, frame hooks, then the destruction queued by Destroy.
// Destroying the Player destroys every object and stops every routine.
class Player {
public:
    explicit Player(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The current Player, or null.
    static Player* Current();

    Clock& clock() const { return *clock_; }
    // The manual clock, or null when the Player runs on real time.
    ManualClock* manualClock() const;

    // Runs one frame. On a manual clock it first advances the clock by `dt` (default 1/60 s); on a real
    // clock the frame's delta is the real time since the previous frame and `dt` must be left out.
    void Step(double dt = -1);
    // Steps frames until `done` reads true or `maxSeconds` of clock time have passed; true when done.
    // On a manual clock it pauses `realPause` real seconds between frames so that pool work can progress.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds, double dt = 1.0 / 60,
                  double realPause = 0.0005);
    // Runs frames in real time at about `fps` until `done` reads true or Quit is called; gives the exit code.
    int Run(const std::function<bool()>& done = {}, double fps = 60);
    void Quit(int exitCode = 0);
    bool QuitRequested() const { return quit_; }

    // Starts a routine that belongs to no behaviour; it runs until it ends or the Player is destroyed.
    Coroutine StartRoutine(Routine routine);
    // Called at the end of every frame, before destruction (the terminal view draws here).
    void AddFrameHook(std::function<void()> hook);
    // The longest frame so far, in real seconds (a frame's own work, not the pause between frames).
    double LongestFrameSeconds() const { return longestFrame_; }
    void ResetFrameStats() { longestFrame_ = 0; }

private:
    friend class Behaviour;
    friend class Object;
    struct Runner;
    Coroutine Start(Behaviour* owner, Routine routine);
    void Stop(Behaviour* owner, int id); // id 0: all of owner's
    void QueueDestroy(Object* obj, double delay);
    void StepRoutines();
    void RunDestroyQueue();

    std::shared_ptr<Clock> clock_;
    double lastFrameClock_ = 0;
    double longestFrame_ = 0;
    bool quit_ = false;
    int exitCode_ = 0;
    int nextRoutineId_ = 1;
    std::vector<std::unique_ptr<Runner>> runners_;
    struct Pending {
        std::weak_ptr<Object> obj;
        double due;
    };
    std::vector<Pending> destroyQueue_;
    std::vector<std::function<void()>> frameHooks_;
};

} // namespace engine
