/*
 * Drives the engine frame by frame, with Step as the one place where a frame happens; Run and
 * RunUntil only repeat it and pace it. Game code is free to start, stop and destroy things while a
 * frame walks its lists, so those requests mostly set a flag or add an entry. Stop marks a runner
 * that StepRoutines later removes, and QueueDestroy adds an entry that RunDestroyQueue handles at
 * the frame's end. Routines and queue entries refer to objects by weak_ptr, so neither keeps an
 * object alive.
 */
#include "engine/core/Player.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine {
namespace {
Player* g_current = nullptr;

void CollectBehaviours(GameObject* go, std::vector<std::shared_ptr<Behaviour>>& out) {
    // Skips the whole subtree, as nothing below an inactive object is active.
    if (!go->activeInHierarchy()) return;
    for (auto& c : go->components())
        if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) out.push_back(std::move(b));
    for (int i = 0; i < go->transform()->childCount(); ++i)
        CollectBehaviours(go->transform()->GetChild(i)->gameObject(), out);
}

std::vector<std::shared_ptr<Behaviour>> AllBehaviours() {
    std::vector<std::shared_ptr<Behaviour>> out;
    for (Scene* s : SceneManager::LoadedScenes())
        for (GameObject* go : s->GetRootGameObjects()) CollectBehaviours(go, out);
    return out;
}
} // namespace

// A routine with the state it waits on. Runners are held by unique_ptr, so the address of `state`
// given to Begin stays valid when the vector grows. `hasOwner` tells a routine without an owner
// from one whose owner has been freed; the weak pointer locks to null in both cases.
struct Player::Runner {
    std::weak_ptr<Object> owner;
    bool hasOwner = false;
    int id = 0;
    bool stopped = false;
    Routine routine;
    RoutineState state;
};

Player::Player(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    Clock::SetCurrent(clock_);
    g_current = this;
    Time::Reset();
    SceneManager::Reset();
    // The first frame's delta is counted from here.
    lastFrameClock_ = clock_->Now();
}

Player::~Player() {
    // Scenes shut down while this Player is still current and its lists are intact, so hooks that
    // run then can still reach it.
    SceneManager::Shutdown();
    for (auto& r : runners_) r->stopped = true;
    // Moved out first, so that a destructor in a routine's frame that calls back into the Player
    // finds runners_ empty rather than half destroyed.
    auto dead = std::move(runners_);
    dead.clear();
    destroyQueue_.clear();
    if (g_current == this) g_current = nullptr;
}

Player* Player::Current() { return g_current; }

ManualClock* Player::manualClock() const { return dynamic_cast<ManualClock*>(clock_.get()); }

void Player::Step(double dt) {
    if (auto* manual = manualClock()) {
        manual->Advance(dt < 0 ? 1.0 / 60 : dt);
    } else if (dt >= 0) {
        throw InvalidOperationException("Player::Step(dt) needs a manual clock");
    }
    const double now = clock_->Now();
    const auto frameStart = std::chrono::steady_clock::now();
    Time::BeginFrame(now - lastFrameClock_);
    lastFrameClock_ = now;
    // Nothing destroyed in the frame is freed before its end; each call of game code costs only itself.
    {
        DestroyHold hold;
        SceneManager::Tick();

        // One snapshot serves the whole frame: a behaviour added by a Start or Update is not in it
        // and begins in the next frame.
        auto behaviours = AllBehaviours();
        for (auto& b : behaviours) {
            if (b->IsDestroyed() || !b->isActiveAndEnabled() || b->started_) continue;
            // Set before the call, so a Start that throws is not tried again.
            b->started_ = true;
            CallGameCode([&b] { b->Start(); });
        }
        // Asked anew before each call, because an earlier hook in the same frame may have disabled
        // or destroyed the behaviour.
        auto runs = [](const std::shared_ptr<Behaviour>& b) {
            return !b->IsDestroyed() && b->started_ && b->isActiveAndEnabled();
        };
        for (auto& b : behaviours)
            if (runs(b)) CallGameCode([&b] { b->Update(); });
        StepRoutines();
        for (auto& b : behaviours)
            if (runs(b)) CallGameCode([&b] { b->LateUpdate(); });
        // Each hook is called from a copy: a hook may add hooks.
        for (size_t i = 0; i < frameHooks_.size(); ++i) CallGameCode([hook = frameHooks_[i]] { hook(); });
        RunDestroyQueue();
    }

    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
    longestFrame_ = std::max(longestFrame_, spent);
}

bool Player::RunUntil(const std::function<bool()>& done, double maxSeconds, double dt, double realPause) {
    const double end = clock_->Now() + maxSeconds;
    const bool manual = manualClock() != nullptr;
    while (!done()) {
        // The condition is tested once more on the way out, so a timeout or Quit still gives true
        // if it holds by now. On a manual clock with `dt` 0.1 and `maxSeconds` 1, this comes after
        // about ten frames.
        if (clock_->Now() >= end || quit_) return done();
        if (manual) {
            Step(dt);
            if (realPause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(realPause));
        } else {
            Step();
            // On a real clock `dt` is only the pause between frames, not the frame's delta.
            std::this_thread::sleep_for(std::chrono::duration<double>(dt));
        }
    }
    return true;
}

int Player::Run(const std::function<bool()>& done, double fps) {
    const auto period = std::chrono::duration<double>(1.0 / fps);
    while (!quit_ && !(done && done())) {
        const auto start = std::chrono::steady_clock::now();
        if (manualClock()) Step(1.0 / fps);
        else Step();
        // Counted from the frame's start, so its work is part of the period: at 50 fps the period
        // is 20 ms, and a frame of 5 ms sleeps about 15. A frame longer than the period is
        // followed at once by the next.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period));
    }
    return exitCode_;
}

// Only leaves a note: the frame under way runs to its end, and the loops look at the flag between
// frames.
void Player::Quit(int exitCode) {
    quit_ = true;
    exitCode_ = exitCode;
}

Coroutine Player::StartRoutine(Routine routine) { return Start(nullptr, std::move(routine)); }

void Player::AddFrameHook(std::function<void()> hook) { frameHooks_.push_back(std::move(hook)); }

Coroutine Player::Start(Behaviour* owner, Routine routine) {
    if (!routine.Valid() || routine.Done()) return {};
    DestroyHold hold; // its first step may destroy its owner
    auto r = std::make_unique<Runner>();
    if (owner) {
        r->owner = owner->weak_from_this();
        r->hasOwner = true;
    }
    r->id = nextRoutineId_++;
    r->routine = std::move(routine);
    Runner* raw = r.get();
    // Listed before its first step, so that a Stop called from within that step finds it. If the
    // routine ends there, the entry stays until StepRoutines clears it out.
    runners_.push_back(std::move(r));
    raw->routine.Begin(&raw->state);
    if (raw->state.done) {
        if (auto e = raw->routine.Error()) Debug::LogException(e);
    }
    return Coroutine{raw->id};
}

void Player::Stop(Behaviour* owner, int id) {
    for (auto& r : runners_) {
        if (r->stopped || r->state.done) continue;
        // Ids start at 1, so 0 is free to mean all of the owner's routines. With another id, the
        // owner is not compared.
        if (id != 0 ? r->id == id : (r->hasOwner && r->owner.lock().get() == owner)) r->stopped = true;
    }
}

void Player::StepRoutines() {
    // Walks by index because resumed code may append routines; those are reached in this same
    // pass.
    for (size_t i = 0; i < runners_.size(); ++i) {
        Runner* r = runners_[i].get();
        if (r->stopped || r->state.done) continue;
        if (r->hasOwner) {
            auto owner = std::static_pointer_cast<Behaviour>(r->owner.lock());
            // An inactive game object ends its routines for good rather than pausing them.
            // Disabling just the behaviour does not end them here.
            if (!owner || owner->IsDestroyed() || !owner->gameObject() || !owner->gameObject()->activeInHierarchy()) {
                r->stopped = true;
                continue;
            }
        }
        bool ready = false;
        // A wait's own test that throws ends the routine, as an exception in its body would.
        if (!CallGameCode([&] { ready = r->state.Ready(); })) r->stopped = true;
        if (!ready) continue;
        auto h = r->state.resume;
        // Cleared before resuming, not after, so that a new wait set by the routine as it runs is
        // not wiped out.
        r->state.ready = nullptr;
        h.resume();
        r = runners_[i].get(); // resume may have started routines (the vector may have grown)
        if (r->state.done)
            if (auto e = r->routine.Error()) Debug::LogException(e);
    }
    // Frames are destroyed only after the loop: a routine may stop itself or its owner while it runs.
    std::vector<std::unique_ptr<Runner>> dead;
    // Partition may change the order of the routines that remain, so nothing may rely on them
    // running in the order they were started.
    auto it = std::partition(runners_.begin(), runners_.end(),
                             [](const std::unique_ptr<Runner>& r) { return !(r->stopped || r->state.done); });
    std::move(it, runners_.end(), std::back_inserter(dead));
    runners_.erase(it, runners_.end());
    dead.clear();
}

void Player::QueueDestroy(Object* obj, double delay) {
    const double due = Time::time() + delay;
    // Asked again: the earliest time wins.
    if (obj->destroyQueued_)
        for (auto& p : destroyQueue_)
            if (p.obj.lock().get() == obj) {
                // Asked at time 10 with delay 5, the object is due at 15; asked again at 11 with
                // no delay, it becomes due at 11.
                p.due = std::min(p.due, due);
                return;
            }
    obj->destroyQueued_ = true;
    destroyQueue_.push_back({obj->weak_from_this(), due});
}

void Player::RunDestroyQueue() {
    std::vector<Pending> due;
    // An entry due exactly now goes too, so Destroy without a delay takes effect in the frame that
    // asked.
    auto it = std::partition(destroyQueue_.begin(), destroyQueue_.end(),
                             [](const Pending& p) { return p.due > Time::time(); });
    // Due entries leave the queue before any hook runs, since OnDestroy may call Destroy and grow
    // it. What it adds waits for the next frame at the earliest.
    std::move(it, destroyQueue_.end(), std::back_inserter(due));
    destroyQueue_.erase(it, destroyQueue_.end());
    for (auto& p : due)
        if (auto obj = p.obj.lock(); obj && !obj->IsDestroyed()) obj->DestroyNow();
}

} // namespace engine
