/*
 * Records one blit per Execute call into a pooled command buffer, from the source the settings
 * select to the active target.
 */
#include "render/BlitRenderPass.h"

#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"

#include <optional>

using namespace engine::render;

// `settings` is a reference, so the settings object must outlive the pass; the injection point is
// copied here, and later changes to it have no effect.
BlitRenderPass::BlitRenderPass(const BlitRenderPassSetting& s) : settings(s) { SetRenderPassEvent(s.renderPassEvent); }

void BlitRenderPass::Execute(ScriptableRenderContext& context, RenderingData&) {
    auto cmd = CommandBufferPool::Get(k_ProfilingName);
    cmd->BeginSample(k_ProfilingName);
    std::optional<RenderTargetIdentifier> source;
    if (settings.sourceTextureFrom == BlitRenderPassSetting::SourceTextureFrom::RenderTextureObject) {
        if (settings.renderTextureObject) source = settings.renderTextureObject->identifier();
    } else if (!settings.globalTextureName.empty()) {
        source = RenderTargetIdentifier{settings.globalTextureName};
    }
    // An unset texture or empty name leaves no source: the copy is skipped, but the sample is
    // still closed and the buffer executed and released.
    if (source) {
        if (settings.blitMat) cmd->Blit(*source, RenderTargetIdentifier::CurrentActive(), settings.blitMat, -1);
        else cmd->Blit(*source, RenderTargetIdentifier::CurrentActive());
    }
    cmd->EndSample(k_ProfilingName);
    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}
