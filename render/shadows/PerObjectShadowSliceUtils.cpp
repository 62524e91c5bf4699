/*
 * Turns renderer boxes into what a light needs to draw a shadow slice: a view matrix, boxes in
 * light space and a projection. The box overload of GetEncapsulatedBoundsInSpace expands its box
 * into the shared corner array and passes that to the span overload, which folds the transformed
 * corners into a new axis-aligned box. Each such call overwrites the array, so its contents must
 * not be relied on across calls.
 */
#include "render/shadows/PerObjectShadowSliceUtils.h"

#include "engine/core/Errors.h"

using engine::Bounds;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

std::array<Vector3, 8> PerObjectShadowSliceUtils::globalTempCubeCorners{};

Bounds PerObjectShadowSliceUtils::GetObjectBoundsInWorldSpace(
    const std::vector<engine::render::Renderer*>& renderers) {
    if (renderers.empty()) return Bounds(Vector3::zero(), Vector3::zero());
    // Growth starts from a real box, since starting from the zero box would stretch the result to
    // the origin. Entries must not be null.
    Bounds b = renderers.front()->bounds();
    for (size_t i = 1; i < renderers.size(); ++i)
        b.Encapsulate(renderers[i]->bounds());
    return b;
}

Matrix4x4 PerObjectShadowSliceUtils::GetWorldToShadowViewMatrix(const Vector3& centerWS,
                                                                const Quaternion& lightRotation) {
    // The translation acts first, so centerWS lands on the origin: with no rotation and centre (5,
    // 0, 0), the point (7, 0, 0) becomes (2, 0, 0).
    return Matrix4x4::Rotate(Quaternion::Inverse(lightRotation)) * Matrix4x4::Translate(-centerWS);
}

Bounds PerObjectShadowSliceUtils::GetEncapsulatedBoundsInSpace(std::span<const Vector3> corners,
                                                               const Matrix4x4& transformMatrix) {
    if (corners.size() != 8) throw engine::ArgumentException("Hey, a cube has 8 corners.", "corners");
    Vector3 lo = transformMatrix.MultiplyPoint3x4(corners[0]), hi = lo;
    for (size_t i = 1; i < 8; ++i) {
        const Vector3 p = transformMatrix.MultiplyPoint3x4(corners[i]);
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    // Corners from -1 to 3 on an axis give centre 1 and full size 4, hence a half-extent of 2.
    return Bounds((lo + hi) * 0.5f, hi - lo);
}

Bounds PerObjectShadowSliceUtils::GetEncapsulatedBoundsInSpace(const Bounds& bounds,
                                                               const Matrix4x4& transformMatrix) {
    GetCornersFromBounds(bounds, globalTempCubeCorners);
    return GetEncapsulatedBoundsInSpace(std::span<const Vector3>(globalTempCubeCorners), transformMatrix);
}

Vector3 PerObjectShadowSliceUtils::GetBoundsBackCenterPosition(const Bounds& b) {
    return b.center - Vector3(0, 0, b.extents.z);
}

Matrix4x4 PerObjectShadowSliceUtils::GetShadowViewToClipMatrix(const Vector3& extents) {
    Matrix4x4 m = Matrix4x4::Ortho(-extents.x, extents.x, -extents.y, extents.y, 0, 2 * extents.z);
    // With extents.z = 5, view depth 0 maps to -1 and depth 10 to 1.
    m.SetColumn(2, m.GetColumn(2) * -1.0f);
    return m;
}

void PerObjectShadowSliceUtils::GetCornersFromBounds(const Bounds& bounds, std::span<Vector3> out) {
    if (out.size() != 8) return;
    const Vector3 lo = bounds.min(), hi = bounds.max();
    out[0] = {lo.x, lo.y, lo.z};
    out[1] = {lo.x, lo.y, hi.z};
    out[2] = {lo.x, hi.y, lo.z};
    out[3] = {lo.x, hi.y, hi.z};
    out[4] = {hi.x, hi.y, hi.z};
    out[5] = {hi.x, hi.y, lo.z};
    out[6] = {hi.x, lo.y, hi.z};
    out[7] = {hi.x, lo.y, lo.z};
}
