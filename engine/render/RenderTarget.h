// Render targets by name: the camera colour target and temporaries, with the descriptor they are made with.
#pragma once

#include <string>

namespace engine::render {

enum class RenderTextureFormat { Default, ARGB32, ARGBHalf, Depth, Shadowmap, R8, RFloat };
enum class FilterMode { Point, Bilinear, Trilinear };

struct RenderTextureDescriptor {
    int width = 0;
    int height = 0;
    RenderTextureFormat colorFormat = RenderTextureFormat::Default;
    int depthBufferBits = 0;
    int msaaSamples = 1;
    bool operator==(const RenderTextureDescriptor&) const = default;
};

// Names a target: a temporary or global texture by its name, a render texture asset (by its instance id),
// the camera colour target, or whatever target is bound at that point of the frame.
struct RenderTargetIdentifier {
    std::string name;
    int textureId = 0; // a render texture asset's instance id; 0 for targets named only
    static RenderTargetIdentifier CameraTarget() { return {"_CameraColorTexture"}; }
    static RenderTargetIdentifier CurrentActive() { return {"_CurrentActive"}; }
    bool operator==(const RenderTargetIdentifier&) const = default;
};

} // namespace engine::render
