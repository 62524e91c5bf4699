#include "host/platform/GameReplayBehavior.h"

#include "host/platform/PlatformUtilies.h"

void GameReplayBehavior::ReplayStateCallback(const std::string& state) {
    PlatformUtilies::NotifyReplayState(state);
}

// The Java side reports by message name on this object.
void GameReplayBehavior::OnAttached() {
    RegisterMessage("ReplayStateCallback", [this](const std::string& state) { ReplayStateCallback(state); });
}
