/*
 * Works out UI positions on demand by walking the Transform parent chain, so moving a parent moves
 * its descendants with nothing to refresh.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"

namespace engine {

Vector3 RectTransform::WorldPosition(const GameObject* go) {
    Vector3 sum;
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) sum += rt->localPosition();
    return sum;
}

Vector3 RectTransform::position() const { return WorldPosition(gameObject()); }

void RectTransform::SetPosition(const Vector3& p) {
    Transform* parent = gameObject()->transform()->parent();
    // If the parent chain sums to (10, 0, 0) and p is (15, 0, 0), the local position becomes (5,
    // 0, 0).
    localPosition_ = p - (parent ? WorldPosition(parent->gameObject()) : Vector3());
}

RectTransform* RectTransform::Of(GameObject* go) {
    if (auto* rt = go->GetComponent<RectTransform>()) return rt;
    return go->AddComponent<RectTransform>();
}

} // namespace engine
