// Moving an object under a new parent: keeping its local pose, or keeping its place in the world.
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Quaternion;
using engine::Vector3;

// Measures one distance instead of comparing each axis, so the tolerance covers the combined error
// of all three.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_LT(Vector3::Distance(a, b), 1e-4f) << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y
                                                << "," << b.z;
}
// Equal rotations up to the sign of the quaternion.
void ExpectNear(const Quaternion& a, const Quaternion& b) {
    // For unit quaternions the dot product is 1 or -1 when the rotations are equal, since q and -q
    // turn alike.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_GT(std::fabs(dot), 1 - 1e-5f);
}

TEST(TransformTest, SetParentKeepsTheLocalPoseOrTheWorldPose) {
    engine::Player player(std::make_shared<engine::ManualClock>());
    auto* parent = engine::GameObject::Create("parent")->transform();
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    // The quarter turn lays the child's x axis along the parent's z, scaled by 4, and its y and z
    // axes in the plane scaled by 2. Keeping the world scale (1, 3, 1) thus takes a local scale of
    // (0.25, 1.5, 0.5), without shear.
    parent->SetLocalScale({2, 2, 4});

    for (bool worldPositionStays : {false, true}) {
        SCOPED_TRACE(worldPositionStays ? "world pose stays" : "local pose stays");
        auto* child = engine::GameObject::Create("child")->transform();
        child->SetLocalPosition({1, 2, 3});
        child->SetLocalRotation(Quaternion::Euler(30, 0, 0));
        child->SetLocalScale({1, 3, 1});
        // Read before the child has a parent, while its world pose still equals its local one.
        const Vector3 position = child->position(), scale = child->lossyScale();
        const Quaternion rotation = child->rotation();

        child->SetParent(parent, worldPositionStays);
        ASSERT_EQ(child->parent(), parent);
        if (worldPositionStays) {
            ExpectNear(child->position(), position);
            ExpectNear(child->rotation(), rotation);
            ExpectNear(child->lossyScale(), scale);
        } else {
            ExpectNear(child->localPosition(), {1, 2, 3});
            ExpectNear(child->localScale(), {1, 3, 1});
            // With the local pose kept, the child moves in the world to where the parent maps that
            // local point.
            ExpectNear(child->position(), parent->TransformPoint({1, 2, 3}));
        }
    }
}

} // namespace
