// Process-wide graphics state of the stand-in; main thread only.
#pragma once

#include "engine/math/Matrix4x4.h"

namespace engine::render {

class GL {
public:
    // When true, front and back faces are swapped for culling (a mirrored projection needs it).
    static bool invertCulling();
    static void SetInvertCulling(bool value);

    // The device form of a projection matrix (OpenGL form, clip z from -1 to 1). Where depth is reversed
    // (SystemInfo), clip z runs from 1 at the near plane to 0 at the far plane, and drawing into a texture
    // also flips y, as those graphics interfaces have textures start at the top.
    static Matrix4x4 GetGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture);
};

} // namespace engine::render
