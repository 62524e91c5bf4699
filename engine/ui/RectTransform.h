// The placement of a UI object: a position relative to its parent's placement (no rotation or scale).
//
// Main thread only. An object without a RectTransform sits at its parent's position; Of() adds one.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace engine {

class GameObject;

class RectTransform : public Component {
public:
    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; }
    // The position in the world: the sum of the local positions up the parent chain.
    Vector3 position() const;
    // Sets the local position so that the world position becomes `p`.
    void SetPosition(const Vector3& p);

    // The object's RectTransform, added when it has none.
    static RectTransform* Of(GameObject* go);
    // The world position of `go` (zero for an object without placement anywhere up its chain).
    static Vector3 WorldPosition(const GameObject* go);

private:
    Vector3 localPosition_;
};

} // namespace engine
