/*
 * Records one filtered draw per Execute call and hands it to the render context. The constructor
 * stores the filter, and the setters store depth and stencil choices for the accessors to report.
 * Execute takes a pooled command buffer, fills it, has the context run it, then gives it back.
 */
#include "engine/render/RenderObjectsPass.h"

#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"

namespace engine::render {

RenderObjectsPass::RenderObjectsPass(std::string profilerTag, RenderPassEvent renderPassEvent,
                                     std::vector<std::string> shaderTags, RenderQueueType renderQueueType,
                                     int layerMask, const CustomCameraSettings& cameraSettings)
    : profilerTag_(std::move(profilerTag)), shaderTags_(std::move(shaderTags)), renderQueueType_(renderQueueType),
      layerMask_(layerMask), cameraSettings_(cameraSettings) {
    // The event is a private field of the base class, so it is set through the setter here,
    // replacing the base default of AfterRenderingOpaques.
    SetRenderPassEvent(renderPassEvent);
}

void RenderObjectsPass::SetDepthState(bool writeEnabled, CompareFunction function) {
    depthOverridden_ = true;
    depthWrite_ = writeEnabled;
    depthFunction_ = function;
}

void RenderObjectsPass::SetStencilState(int reference, CompareFunction compareFunction, StencilOp passOp,
                                        StencilOp failOp, StencilOp zFailOp) {
    // The leading true is overrideStencilState, so every call also turns the override on.
    stencil_ = {true, reference, compareFunction, passOp, failOp, zFailOp};
}

void RenderObjectsPass::Execute(ScriptableRenderContext& context, RenderingData&) {
    auto cmd = CommandBufferPool::Get(profilerTag_);
    cmd->BeginSample(profilerTag_);
    cmd->DrawRenderers(renderQueueType_, layerMask_, shaderTags_, overrideMaterial, overrideMaterialPassIndex);
    cmd->EndSample(profilerTag_);
    context.ExecuteCommandBuffer(*cmd);
    // Released only now because ExecuteCommandBuffer reads the buffer; it copies the commands into
    // the log, so nothing there depends on this buffer afterwards.
    CommandBufferPool::Release(cmd);
}

} // namespace engine::render
