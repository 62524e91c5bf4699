// The renderer of one camera in one frame: features enqueue their passes here.
#pragma once

#include "engine/render/RenderTarget.h"
#include "engine/render/ScriptableRenderPass.h"

#include <vector>

namespace engine::render {

class ScriptableRenderer {
public:
    // The pass is not owned; it must outlive the camera's rendering.
    void EnqueuePass(ScriptableRenderPass* pass) {
        if (pass) passes_.push_back(pass);
    }
    RenderTargetIdentifier cameraColorTarget() const { return RenderTargetIdentifier::CameraTarget(); }
    // In enqueue order.
    const std::vector<ScriptableRenderPass*>& activePasses() const { return passes_; }

private:
    std::vector<ScriptableRenderPass*> passes_;
};

} // namespace engine::render
