/*
 * Allocates the half-size texture and publishes it under its global name in OnCameraSetup, fills
 * it in Execute, and frees it in FrameCleanup, which has to use the same name as the allocation.
 */
#include "render/GrabScreen_RenderPass.h"

#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"
#include "engine/render/Screen.h"

using namespace engine::render;

void GrabScreen_RenderPass::OnCameraSetup(CommandBuffer& cmd, RenderingData&) {
    // Integer halves of the screen: 1921 by 1080 gives 960 by 540.
    const RenderTextureDescriptor desc{Screen::width() / 2, Screen::height() / 2, RenderTextureFormat::Default, 0, 1};
    cmd.GetTemporaryRT(m_GrabPassName, desc, FilterMode::Point);
    cmd.SetGlobalTexture(m_GrabPassName, tempColorTarget);
    currentTarget = RenderTargetIdentifier::CameraTarget();
}

void GrabScreen_RenderPass::Execute(ScriptableRenderContext& context, RenderingData&) {
    auto cmd = CommandBufferPool::Get(k_RenderTag);
    cmd->Blit(currentTarget, tempColorTarget);
    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}

void GrabScreen_RenderPass::FrameCleanup(CommandBuffer& cmd) { cmd.ReleaseTemporaryRT(m_GrabPassName); }
