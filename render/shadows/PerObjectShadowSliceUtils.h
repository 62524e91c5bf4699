// Geometric helpers of the shadow slices: boxes of renderers, light views and boxes around transformed
// corners. Matrices act on column vectors; a box is a centre and half-extents. Main thread only: the
// corner scratch array is shared by every caller.
#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/render/Renderer.h"

#include <array>
#include <span>
#include <vector>

class PerObjectShadowSliceUtils {
public:
    // Scratch corners, reused by every caller.
    static std::array<engine::Vector3, 8> globalTempCubeCorners;

    // The world box of the first renderer grown by each further one; a zero box at the origin for none.
    static engine::Bounds
    GetObjectBoundsInWorldSpace(const std::vector<engine::render::Renderer*>& renderers);
    // Rotate(inverse(lightRotation)) * Translate(-centerWS).
    static engine::Matrix4x4 GetWorldToShadowViewMatrix(const engine::Vector3& centerWS,
                                                        const engine::Quaternion& lightRotation);
    // The box around the eight corners transformed as points (no division by w). Any other number of corners
    // raises an argument error "Hey, a cube has 8 corners.".
    static engine::Bounds GetEncapsulatedBoundsInSpace(std::span<const engine::Vector3> corners,
                                                       const engine::Matrix4x4& transformMatrix);
    // The same for the corners of a box (written into globalTempCubeCorners).
    static engine::Bounds GetEncapsulatedBoundsInSpace(const engine::Bounds& bounds,
                                                       const engine::Matrix4x4& transformMatrix);
    // The centre of the box's face at minus z.
    static engine::Vector3 GetBoundsBackCenterPosition(const engine::Bounds& b);
    // The orthographic projection of a light-space box of these half-extents: x and y from -e to e, view
    // depth from 0 to 2 ez, +z looking forward (the third column of the OpenGL form negated).
    static engine::Matrix4x4 GetShadowViewToClipMatrix(const engine::Vector3& extents);

private:
    // With exactly 8 entries, the box's corners in this order: (min.x, min.y, min.z), (min.x, min.y, max.z),
    // (min.x, max.y, min.z), (min.x, max.y, max.z), (max.x, max.y, max.z), (max.x, max.y, min.z),
    // (max.x, min.y, max.z), (max.x, min.y, min.z); any other length is left unchanged.
    static void GetCornersFromBounds(const engine::Bounds& bounds, std::span<engine::Vector3> outCorners);
};
