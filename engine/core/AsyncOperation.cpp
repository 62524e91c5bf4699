/*
 * Holds callbacks until the operation completes, then runs them in the order added.
 */
#include "engine/core/AsyncOperation.h"

#include "engine/core/Object.h"

namespace engine {

void AsyncOperation::OnCompleted(std::function<void()> callback) {
    if (done_) {
        CallGameCode(callback);
        return;
    }
    completed_.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    if (done_) return;
    progress_ = 1;
    // Set before the callbacks run, so one added from inside a callback runs at once.
    done_ = true;
    auto callbacks = std::move(completed_);
    completed_.clear();
    for (auto& c : callbacks) CallGameCode(c);
}

} // namespace engine
