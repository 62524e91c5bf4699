// The parent/child hierarchy of game objects, with each object's pose (position, rotation, scale).
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

#include <memory>
#include <string>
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
    // Moves the object under `parent` (null: to the root of the parent's or its own scene), keeping its
    // local pose. Nothing happens when the move would make a cycle.
    void SetParent(Transform* parent);
    // The same; with worldPositionStays the world pose (position, rotation, scale) is kept instead, the
    // local pose becoming the one relative to the new parent (a scale is exact without skew).
    void SetParent(Transform* parent, bool worldPositionStays);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    // The direct child whose game object has this name, or null.
    Transform* Find(const std::string& name) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();

    // The pose relative to the parent; SetParent keeps it (the world pose moves with the new parent).
    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& v) { localPosition_ = v; }
    const Quaternion& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) { localRotation_ = q; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& v) { localScale_ = v; }
    // The world pose. The world scale is the product of the scales down the chain (exact without skew).
    Vector3 position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }
    void SetPosition(const Vector3& v) { localPosition_ = parent_ ? parent_->InverseTransformPoint(v) : v; }
    Quaternion rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }
    void SetRotation(const Quaternion& q) {
        localRotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
    }
    Vector3 lossyScale() const {
        return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
    }
    // A point from this transform's space to world space, and back.
    Vector3 TransformPoint(const Vector3& p) const {
        return position() + rotation() * Vector3::Scale(lossyScale(), p);
    }
    Vector3 InverseTransformPoint(const Vector3& p) const {
        const Vector3 local = Quaternion::Inverse(rotation()) * (p - position());
        const Vector3 s = lossyScale();
        return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
    }

private:
    friend class GameObject;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    std::vector<std::shared_ptr<GameObject>> children_;
};

} // namespace engine
