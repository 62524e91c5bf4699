// The values computed for one shadow slice in the current frame (by the slice manager's update), read by
// the prepare pass and the screen-space pass. A plain value; every member starts at zero (false).
#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/math/Vector2Int.h"

struct SliceDataPerFrame {
    // The union of the world boxes of the slice's renderers.
    engine::Bounds boundsWS;
    // From the light space centred on boundsWS back to world space.
    engine::Matrix4x4 shadowViewToWorldMatrixForBounds;
    // World to the slice's light view, whose origin is the centre of the near face; it looks along +z.
    engine::Matrix4x4 shadowViewMatrix;
    engine::Matrix4x4 shadowProjMatrix;
    // Width and height in atlas texels.
    engine::Vector2Int sliceResolution;
    // The box around boundsWS in the light space centred on it.
    engine::Bounds boundsShadowViewSpace;
    engine::Vector3 nearPlaneCenterWS;
    // From the unit receiver cube to the slice's receiver volume in world space.
    engine::Matrix4x4 frustumLocalToWorldMatrix;
    // Outside the camera's view this frame (culled).
    bool disabled = false;
    // The lower-left corner in the atlas, in texels.
    engine::Vector2Int sliceOffset;
    // World position to atlas texture coordinates (x, y) and depth (z, 1 at the near face).
    engine::Matrix4x4 worldToAtlasUVMatrix;
    // The slice's rectangle in atlas texture coordinates: offset x, offset y, width, height.
    engine::Vector4 sliceUVOffsetExtend;
};
