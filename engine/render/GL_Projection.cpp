#include "engine/render/GL.h"
#include "engine/render/SystemInfo.h"

namespace engine::render {

Matrix4x4 GL::GetGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture) {
    if (!SystemInfo::usesReversedZBuffer()) return projection;
    Matrix4x4 m = projection;
    // z' = (w - z) / 2 takes -w..w (near..far) to w..0.
    m.SetRow(2, (projection.GetRow(3) - projection.GetRow(2)) * 0.5f);
    if (renderIntoTexture) m.SetRow(1, projection.GetRow(1) * -1.0f);
    return m;
}

} // namespace engine::render
