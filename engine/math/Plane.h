// A plane: the points p with Dot(normal, p) + distance == 0; the normal side is the positive side.
#pragma once

#include "engine/math/Vector3.h"

namespace engine {

struct Plane {
    Vector3 normal;
    float distance = 0;

    constexpr Plane() = default;
    // The normal is normalised; `distance` is taken as given.
    Plane(const Vector3& inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
    Plane(const Vector3& inNormal, const Vector3& inPoint)
        : normal(inNormal.normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
    // The plane through three points, its normal along Cross(b - a, c - a).
    Plane(const Vector3& a, const Vector3& b, const Vector3& c)
        : Plane(Vector3::Cross(b - a, c - a), a) {}

    float GetDistanceToPoint(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
    bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0; }
    Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }
};

} // namespace engine
