// A component with an enabled switch, the per-frame hooks and routines.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

#include <functional>
#include <map>
#include <string>

namespace engine {

// Handle of a running routine, for StopCoroutine.
struct Coroutine {
    int id = 0;
    explicit operator bool() const { return id != 0; }
};

// Hooks run on the main thread in this order: Awake (once, when first active), OnEnable, Start (once, before
// the first Update), Update and LateUpdate each frame, OnDisable, OnDestroy. Routines started here stop when
// the behaviour is destroyed or its game object is deactivated.
class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    // Starts `routine` now: it runs to its first wait before this returns.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(Coroutine c);
    void StopAllCoroutines();

    // A handler for GameObject::SendMessage(method, value) on this behaviour's object; an empty one removes
    // it. A handler may replace or remove itself while it runs.
    void RegisterMessage(const std::string& method, std::function<void(const std::string&)> handler);

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Object;
    friend class Player;
    // Brings the hooks in line with whether the behaviour is now active and enabled.
    void RefreshActivation();
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false; // OnEnable ran and OnDisable has not yet
    std::map<std::string, std::function<void(const std::string&)>> messages_;
};

} // namespace engine
