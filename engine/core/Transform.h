// The parent/child hierarchy of game objects.
#pragma once

#include <memory>
#include <vector>

namespace engine {

class GameObject;

// Each game object has one. A child is owned by its parent's transform; a root by its scene.
class Transform {
public:
    explicit Transform(GameObject* owner) : owner_(owner) {}

    GameObject* gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }
    Transform* root();
    // Moves the object under `parent` (null: to the root of the parent's or its own scene).
    void SetParent(Transform* parent);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    // The direct child whose game object has this name, or null.
    Transform* Find(const std::string& name) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();

private:
    friend class GameObject;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
};

} // namespace engine
