// An object in a scene: a name, an active flag, a transform in a hierarchy, and components.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Scene;
namespace render {
class Tags;
}

class GameObject : public Object {
public:
    // Makes an active object at the root of the active scene; the scene owns it.
    static GameObject* Create(std::string name = "New Game Object");
    // The active object with this name in any loaded scene (roots first, then children), or null.
    static GameObject* Find(const std::string& name);

    explicit GameObject(std::string name);
    ~GameObject() override;

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }
    Scene* scene() const;

    // The layer (0 to 31) that cameras and passes filter on; 0 ("Default") until set.
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool value);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        Attach(c);
        return c->IsDestroyed() ? nullptr : c.get(); // its Awake may have destroyed it, or its object
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }

    // This object's component of type T, else the first found among its descendants.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (int i = 0; i < transform_.childCount(); ++i)
            if (auto* t = transform_.GetChild(i)->gameObject()->template GetComponentInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // Calls the handler registered for `method` on each behaviour of this object; logs when none has one. A
    // handler that throws is logged and the others still run.
    void SendMessage(const std::string& method, const std::string& value = {});

private:
    friend class Object;
    friend class Transform;
    friend class Component;
    friend class SceneManager;
    friend class Scene;
    // Adds the component and runs its activation hooks; refused on an object that is going.
    void Attach(std::shared_ptr<Component> c);
    void RemoveComponent(Component* c);
    // Runs the activation hooks of this subtree after its active-in-hierarchy state may have changed.
    void RefreshActivation();
    void SetSceneRecursive(Scene* scene);
    // Leaves its parent or its scene (the end of its teardown).
    void Detach();
    void ForgetOwner() override;

    Transform transform_;
    bool activeSelf_ = true;
    int layer_ = 0;
    // Empty for "Untagged"; set and read through render::Tags, which checks it against the project's tags.
    std::string tag_;
    friend class render::Tags;
    Scene* scene_ = nullptr;
    std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

} // namespace engine
