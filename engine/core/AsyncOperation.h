// An operation that completes over frames (scene loads, bundle loads, unloads); routines co_await it.
#pragma once

#include <functional>
#include <vector>

namespace engine {

// Main thread only. Progress runs from 0 to 1; a scene load whose activation is held stops at 0.9.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    bool IsDone() const { return done_; }
    float progress() const { return progress_; }
    bool allowSceneActivation() const { return allowSceneActivation_; }
    void SetAllowSceneActivation(bool allow) { allowSceneActivation_ = allow; }
    // Called once when the operation completes (at once when it already has); one that throws is logged.
    void OnCompleted(std::function<void()> callback);

    // For the engine's own operations.
    void SetProgress(float p) { progress_ = p; }
    void Complete();

private:
    bool done_ = false;
    float progress_ = 0;
    bool allowSceneActivation_ = true;
    std::vector<std::function<void()>> completed_;
};

} // namespace engine
