// A UI button: listeners run, in the order added, when it is pressed while interactable. A press runs the
// listeners it found, each through CallGameCode, so one that adds, removes or throws costs nothing else.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

#include <functional>
#include <vector>

namespace engine {

class Button : public Behaviour {
public:
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool v) { interactable_ = v; }
    // A press (a click, a key of the terminal view, a test): runs the listeners when the button is
    // active, enabled and interactable.
    void Press() {
        if (!interactable_ || !isActiveAndEnabled()) return;
        auto copy = listeners_;
        for (auto& l : copy) CallGameCode(l);
    }

private:
    std::vector<std::function<void()>> listeners_;
    bool interactable_ = true;
};

} // namespace engine
