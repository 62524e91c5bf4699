/*
 * Derives a renderer's world-space values on each call, with no caching: the matrix comes from the
 * current transform, and the box from that matrix and the subclass's local box.
 */
#include "engine/render/Renderer.h"

#include <cmath>

namespace engine::render {

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials_.empty() ? nullptr : sharedMaterials_.front();
}

Matrix4x4 Renderer::localToWorldMatrix() const {
    const Transform* t = transform();
    return t ? Matrix4x4::TRS(t->position(), t->rotation(), t->lossyScale()) : Matrix4x4::identity();
}

Bounds Renderer::bounds() const {
    // A box set by hand is already in world space, so it skips the matrix.
    if (boundsOverride_) return *boundsOverride_;
    const Bounds local = localBounds();
    const Matrix4x4 m = localToWorldMatrix();
    // The box around the transformed box: each world half-extent sums the absolute matrix entries.
    Bounds world;
    // For example, a quarter turn about z turns half-extents (1, 2, 3) into (2, 1, 3).
    world.center = m.MultiplyPoint3x4(local.center);
    const Vector3 e = local.extents;
    world.extents = {std::fabs(m(0, 0)) * e.x + std::fabs(m(0, 1)) * e.y + std::fabs(m(0, 2)) * e.z,
                     std::fabs(m(1, 0)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(1, 2)) * e.z,
                     std::fabs(m(2, 0)) * e.x + std::fabs(m(2, 1)) * e.y + std::fabs(m(2, 2)) * e.z};
    return world;
}

} // namespace engine::render
