// Frustum planes of a view-projection matrix and box tests against them.
#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"

#include <array>

namespace engine {

class GeometryUtility {
public:
    // The six planes of the frustum of `worldToProjection` (projection * world-to-camera), normals inward,
    // in the platform's order: left, right, bottom, top, near, far.
    static std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& worldToProjection);
    // True when the box is inside or crosses every plane (on its positive side at least in part).
    static bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);
};

} // namespace engine
