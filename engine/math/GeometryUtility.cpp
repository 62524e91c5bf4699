#include "engine/math/GeometryUtility.h"

#include <cmath>

namespace engine {

std::array<Plane, 6> GeometryUtility::CalculateFrustumPlanes(const Matrix4x4& m) {
    const Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    // Each clip-space bound -w <= x, y, z <= w gives one plane (Gribb and Hartmann).
    const Vector4 rows[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    std::array<Plane, 6> planes;
    for (int i = 0; i < 6; ++i) {
        const Vector3 n = rows[i].xyz();
        const float len = n.magnitude();
        planes[i].normal = len > 0 ? n / len : n;
        planes[i].distance = len > 0 ? rows[i].w / len : rows[i].w;
    }
    return planes;
}

bool GeometryUtility::TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box's projected radius on the normal: if the centre lies further behind, it is outside.
        const float r = b.extents.x * std::fabs(p.normal.x) + b.extents.y * std::fabs(p.normal.y) +
                        b.extents.z * std::fabs(p.normal.z);
        if (p.GetDistanceToPoint(b.center) < -r) return false;
    }
    return true;
}

} // namespace engine
