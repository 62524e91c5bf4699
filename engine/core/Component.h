// A part of a game object. Behaviours (Behaviour.h) add the per-frame hooks.
#pragma once

#include "engine/core/Object.h"

#include <functional>
#include <string>

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    Component() = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    // A component is named after its game object.
    const std::string& Name() const override;

    template <class T>
    T* GetComponent() const;

protected:
    // Called once when the component is attached, before anything else of it runs.
    virtual void OnAttached() {}

private:
    friend class GameObject;
    friend class Object;
    void ForgetOwner() override { gameObject_ = nullptr; }
    GameObject* gameObject_ = nullptr;
};

} // namespace engine

// Component::GetComponent<T> is defined with GameObject, which every caller thereby sees.
#include "engine/core/GameObject.h"
