// A render pass: the pipeline calls its camera set-up, configure, execute and frame clean-up, in that order,
// for each camera it is enqueued in. Main thread only.
#pragma once

#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/RenderingData.h"

namespace engine::render {

class ScriptableRenderContext;

class ScriptableRenderPass {
public:
    virtual ~ScriptableRenderPass() = default;

    RenderPassEvent renderPassEvent() const { return renderPassEvent_; }
    void SetRenderPassEvent(RenderPassEvent e) { renderPassEvent_ = e; }

    // Commands recorded in `cmd` by set-up, configure and clean-up are executed by the pipeline.
    virtual void OnCameraSetup(CommandBuffer& cmd, RenderingData& renderingData) {}
    virtual void Configure(CommandBuffer& cmd, const RenderTextureDescriptor& cameraTextureDescriptor) {}
    virtual void Execute(ScriptableRenderContext& context, RenderingData& renderingData) = 0;
    virtual void FrameCleanup(CommandBuffer& cmd) {}

    // The colour target the pass draws to; the camera target unless configured.
    void ConfigureTarget(const RenderTargetIdentifier& color) { colorAttachment_ = color; }
    const RenderTargetIdentifier& colorAttachment() const { return colorAttachment_; }

private:
    RenderPassEvent renderPassEvent_ = RenderPassEvent::AfterRenderingOpaques;
    RenderTargetIdentifier colorAttachment_ = RenderTargetIdentifier::CameraTarget();
};

} // namespace engine::render
