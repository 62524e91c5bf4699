/*
 * Turns changes in the enabled switch, the object's activity and teardown into Awake, OnEnable and
 * OnDisable calls, and hands routines to the current Player with this behaviour as their owner.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

namespace engine {

void Behaviour::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    RefreshActivation();
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && !TeardownStarted() && gameObject() && gameObject()->activeInHierarchy();
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
    Player* p = Player::Current();
    if (!p) throw InvalidOperationException("StartCoroutine needs a running Player");
    // On an inactive or dying object the routine is dropped before its first step, and the caller
    // gets an empty handle.
    if (!gameObject() || !gameObject()->activeInHierarchy() || TeardownStarted()) return {};
    return p->Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(Coroutine c) {
    // An empty handle must not get through: StopAllCoroutines passes id 0 to mean every routine of
    // this behaviour.
    if (Player* p = Player::Current(); p && c.id != 0) p->Stop(this, c.id);
}

void Behaviour::StopAllCoroutines() {
    if (Player* p = Player::Current()) p->Stop(this, 0);
}

void Behaviour::RegisterMessage(const std::string& method, std::function<void(const std::string&)> handler) {
    if (handler) messages_[method] = std::move(handler);
    else messages_.erase(method);
}

void Behaviour::RefreshActivation() {
    DestroyHold hold; // a hook may destroy this behaviour or its object
    auto active = [this] { return !TeardownStarted() && gameObject() && gameObject()->activeInHierarchy(); };
    if (active() && !awoken_) {
        awoken_ = true;
        CallGameCode([this] { Awake(); });
    }
    // Awake may have deactivated the object, disabled the behaviour or destroyed either: asked again.
    const bool on = enabled_ && active();
    if (on && !enabledCalled_) {
        // Set before the hook: if OnEnable calls SetEnabled(false), the nested call sees true here
        // and runs OnDisable.
        enabledCalled_ = true;
        CallGameCode([this] { OnEnable(); });
    } else if (!on && enabledCalled_) {
        enabledCalled_ = false;
        CallGameCode([this] { OnDisable(); });
    }
}

} // namespace engine
