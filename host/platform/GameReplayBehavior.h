// The message target through which the Java side would report a recording state.
#pragma once

#include "engine/core/Behaviour.h"

#include <string>

class GameReplayBehavior : public engine::Behaviour {
public:
    // Hands `state` to the recording callback when one is set.
    void ReplayStateCallback(const std::string& state);

protected:
    void OnAttached() override;
};
