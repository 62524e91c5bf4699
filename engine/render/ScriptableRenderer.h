// The renderer of one camera in one frame: features enqueue their passes here.
#pragma once

#include "engine/render/RenderTarget.h"
#include "engine/render/ScriptableRenderPass.h"

#include <memory>
#include <vector>

namespace engine::render {

class ScriptableRenderer {
public:
    // The pass is not owned; it must outlive the camera's rendering.
    void EnqueuePass(ScriptableRenderPass* pass) {
        if (pass) passes_.push_back(pass);
    }
    // A pass that its owner may let go of while the camera renders (a registry entry): held until then.
    void EnqueuePass(std::shared_ptr<ScriptableRenderPass> pass) {
        if (!pass) return;
        passes_.push_back(pass.get());
        held_.push_back(std::move(pass));
    }
    RenderTargetIdentifier cameraColorTarget() const { return RenderTargetIdentifier::CameraTarget(); }
    // In enqueue order.
    const std::vector<ScriptableRenderPass*>& activePasses() const { return passes_; }

private:
    std::vector<ScriptableRenderPass*> passes_;
    std::vector<std::shared_ptr<ScriptableRenderPass>> held_;
};

} // namespace engine::render
