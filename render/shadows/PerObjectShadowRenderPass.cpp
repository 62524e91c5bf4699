/*
 * Hands the slice manager's per-slice arrays to the GPU as one instanced draw. Configure prepares
 * and clears the optional temporary texture, and Execute then binds it under its global name and
 * records the draw. The manager is looked up through the scene helper on each Execute, so the pass
 * keeps no pointer to it between calls. Its arrays must already hold the current camera's slices,
 * because nothing here computes them.
 */
#include "render/shadows/PerObjectShadowRenderPass.h"

#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"
#include "render/shadows/PerObjectShadowHelper.h"

using namespace engine::render;

PerObjectShadowRenderPass::PerObjectShadowRenderPass(std::shared_ptr<PerObjectShadowRenderSetting> settings)
    : renderSetting(std::move(settings)) {
    // Read only here, so a later change of renderPassEvent does not move this pass by itself,
    // while the material and the target switch are read again on each call.
    SetRenderPassEvent(renderSetting->renderPassEvent);
    screenSpaceShadowMapHandle = PerObjectShadowSliceManager::s_ScreenSpaceShadowmap;
}

std::shared_ptr<PerObjectShadowSliceManager> PerObjectShadowRenderPass::SliceManager() const {
    PerObjectShadowHelper* helper = PerObjectShadowHelper::Instance();
    return helper ? helper->sliceManager() : nullptr;
}

void PerObjectShadowRenderPass::Configure(CommandBuffer& cmd,
                                          const RenderTextureDescriptor& cameraTextureDescriptor) {
    if (!renderSetting->renderToRenderTexture) return;
    cmd.GetTemporaryRT(screenSpaceShadowMapHandle, cameraTextureDescriptor.width,
                       cameraTextureDescriptor.height, 0, FilterMode::Bilinear,
                       renderSetting->renderTextureFormat);
    screenSpaceShadowMapTextureID = RenderTargetIdentifier{screenSpaceShadowMapHandle};
    ConfigureTarget(screenSpaceShadowMapTextureID);
    // The clear that the pass's target gets when the pass begins, which follows its configuration.
    cmd.SetRenderTarget(screenSpaceShadowMapTextureID);
    // Pixels that no receiver cube covers keep the value 1.
    cmd.ClearRenderTarget(/*clearDepth=*/true, /*clearColor=*/true, {1, 1, 1, 1});
}

void PerObjectShadowRenderPass::Execute(ScriptableRenderContext& context, RenderingData&) {
    const auto manager = SliceManager();
    // A (0, 0) atlas would also make the texel size below divide by zero.
    if (!manager || !renderSetting->renderMat || manager->Setting()->maxRenderObjects == 0 ||
        manager->ShadowMapAtlasResolution() == engine::Vector2Int(0, 0))
        return;

    auto cmd = CommandBufferPool::Get(k_ProfilingName);
    cmd->BeginSample(k_ProfilingName);
    if (renderSetting->renderToRenderTexture)
        cmd->SetGlobalTexture(PerObjectShadowSliceManager::s_ScreenSpaceShadowmap,
                              screenSpaceShadowMapTextureID);
    const auto& worldToUV = manager->WorldToShadowMapAtlasUVMatrixArray();
    // With no drawn slice the draw is left out, but the buffer still runs and binds the global
    // texture.
    if (!worldToUV.empty()) {
        // All three arrays list the drawn slices in the same order, so one instance index fits
        // them all.
        const auto& receivers = manager->FrustumLocalToWorldMatrixArray();
        const auto& uvRects = manager->SliceUVOffsetExtendArray();
        // Fresh arrays each time: the number of slices changes from frame to frame.
        block.Clear();
        block.SetMatrixArray(PerObjectShadowSliceManager::s_WorldToUVMatrix, worldToUV);
        block.SetVectorArray(PerObjectShadowSliceManager::s_SliceUVOffsetExtend, uvRects);
        const engine::Vector2Int atlas = manager->ShadowMapAtlasResolution();
        // A 1024-texel edge gives 1/1024, about 0.00098.
        cmd->SetGlobalVector(PerObjectShadowSliceManager::s_TexelSize,
                             {1.0f / static_cast<float>(atlas.x), 1.0f / static_cast<float>(atlas.y), 0, 0});
        cmd->DrawMeshInstanced(PerObjectShadowSliceManager::FrustumCube().get(), 0, renderSetting->renderMat,
                               0, receivers, block);
    }
    cmd->EndSample(k_ProfilingName);
    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}
