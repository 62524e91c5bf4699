#include "render/ScreenEffect_RenderPass.h"

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"

using namespace engine::render;

void ScreenEffect_RenderPass::OnCameraSetup(CommandBuffer&, RenderingData&) {
    rtSource = RenderTargetIdentifier::CameraTarget();
}

void ScreenEffect_RenderPass::Configure(CommandBuffer&, const RenderTextureDescriptor& cameraTextureDescriptor) {
    ConfigureTarget(rtSource);
    if (Camera* cam = Camera::current()) {
        const engine::Rect r = cam->pixelRect();
        screenWidth = static_cast<int>(r.width);
        screenHeight = static_cast<int>(r.height);
    } else {
        screenWidth = cameraTextureDescriptor.width;
        screenHeight = cameraTextureDescriptor.height;
    }
}

void ScreenEffect_RenderPass::Execute(ScriptableRenderContext& context, RenderingData& renderingData) {
    auto cmd = CommandBufferPool::Get(k_RenderTag);
    // From a copy: the action may replace or clear the pass's action, its own closure, while it runs.
    if (const RenderAction action = renderAction)
        engine::CallGameCode([&] { action(*cmd, renderingData, *this); });
    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}

void ScreenEffect_RenderPass::FrameCleanup(CommandBuffer& cmd) {
    cmd.ReleaseTemporaryRT(tempRT.name);
    cmd.ReleaseTemporaryRT(tempRT2.name);
    // The action is the camera's for this frame: the pass, which lives with the pipeline asset, keeps
    // nothing that it captured past its entry.
    renderAction = nullptr;
}
