#include "engine/core/Transform.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <algorithm>

namespace engine {
Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)]->transform();
}

Transform* Transform::Find(const std::string& name) const {
    for (auto& c : children_)
        if (!c->IsDestroyed() && c->Name() == name) return c->transform();
    return nullptr;
}

void Transform::SetParent(Transform* parent) {
    if (parent == parent_ || parent == this) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return; // would make a cycle
    GameObject* go = owner_;
    // A going object leaves with its hierarchy, and nothing joins one: either would outlive or vanish unseen.
    if (go->TeardownStarted() || (parent && parent->owner_->TeardownStarted())) {
        const std::string where = parent ? "under '" + parent->owner_->Name() + "'" : "to the scene root";
        Debug::LogError("Cannot move '" + go->Name() + "' " + where +
                            ": an object that is being destroyed takes no new children and keeps its own.",
                        go);
        return;
    }
    std::shared_ptr<GameObject> self;
    if (parent_) {
        auto& sib = parent_->children_;
        auto it = std::find_if(sib.begin(), sib.end(), [go](auto& c) { return c.get() == go; });
        if (it != sib.end()) {
            self = *it;
            sib.erase(it);
        }
    } else if (go->scene_) {
        self = go->scene_->RemoveRoot(go);
    }
    if (!self) self = std::static_pointer_cast<GameObject>(go->shared_from_this());
    Scene* scene = parent ? parent->owner_->scene_ : go->scene_;
    parent_ = parent;
    if (parent) parent->children_.push_back(std::move(self));
    else if (scene) scene->AddRoot(std::move(self));
    go->SetSceneRecursive(scene);
    go->RefreshActivation();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (!worldPositionStays) return SetParent(parent);
    DestroyHold hold; // the activation hooks of the move may destroy this object
    const Vector3 position = this->position();
    const Quaternion rotation = this->rotation();
    const Vector3 scale = lossyScale();
    SetParent(parent);
    if (parent_ != parent) return; // refused
    SetPosition(position);
    SetRotation(rotation);
    const Vector3 parentScale = parent_ ? parent_->lossyScale() : Vector3::one();
    localScale_ = {parentScale.x != 0 ? scale.x / parentScale.x : 0, parentScale.y != 0 ? scale.y / parentScale.y : 0,
                   parentScale.z != 0 ? scale.z / parentScale.z : 0};
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == owner_) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [this](auto& c) { return c.get() == owner_; });
    if (it == sib.end()) return;
    auto self = *it;
    sib.erase(it);
    // Clamped after the removal, so the index counts the remaining siblings: of three children,
    // any index from 2 up means last.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, std::move(self));
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }


} // namespace engine
