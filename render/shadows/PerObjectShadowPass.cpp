/*
 * Fills the per-object shadow atlas for one camera at a time. Configure sizes and clears the atlas
 * and, in PerFrame mode, refreshes the slice registry; Execute then computes the slices for the
 * camera and draws their renderers, and FrameCleanup releases the texture. The order matters,
 * because Execute relies on the atlas size and texture identifier that Configure leaves behind.
 * Settings and registry are shared objects, so changes to either reach the next camera without
 * rebuilding the pass.
 */
#include "render/shadows/PerObjectShadowPass.h"

#include "engine/render/Camera.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ScriptableRenderContext.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "render/shadows/PerObjectShadowManager.h"

using namespace engine::render;

PerObjectShadowPass::PerObjectShadowPass(std::shared_ptr<PerObjectShadowSetting> settings,
                                         RenderPassEvent renderPassEvent)
    : setting(std::move(settings)) {
    SetRenderPassEvent(renderPassEvent);
    // Must come before the settings are read below: the manager's constructor is what rejects null
    // settings.
    sliceManager_ = std::make_shared<PerObjectShadowSliceManager>(setting);
    if (setting->updateMethod == UpdateMethod::OnInit && setting->objectToDraw == ObjectToDraw::ByTag)
        sliceManager_->RegisterGameObjectsByTag(setting->tag, false);
    perObjectShadowMapAtlasHandle = PerObjectShadowSliceManager::s_PerObjectShadowAtlas;
}

void PerObjectShadowPass::UpdateObjects() {
    sliceManager_->UpdateGameObjects();
}

void PerObjectShadowPass::RegisterObjects() {
    if (setting->objectToDraw == ObjectToDraw::ByTag)
        sliceManager_->RegisterGameObjectsByTag(setting->tag, false);
}

void PerObjectShadowPass::RequestAtlas(CommandBuffer& cmd, int width, int height) {
    cmd.GetTemporaryRT(perObjectShadowMapAtlasHandle, width, height, 24, FilterMode::Bilinear,
                       RenderTextureFormat::Shadowmap);
    perObjectShadowMapAtlasTextureID = RenderTargetIdentifier{perObjectShadowMapAtlasHandle};
    ConfigureTarget(perObjectShadowMapAtlasTextureID);
    // The clear that the pass's target gets when the pass begins, which follows its configuration.
    cmd.SetRenderTarget(perObjectShadowMapAtlasTextureID);
    cmd.ClearRenderTarget(/*clearDepth=*/true, /*clearColor=*/true, {0, 0, 0, 1});
}

void PerObjectShadowPass::Configure(CommandBuffer& cmd, const RenderTextureDescriptor&) {
    if (setting->maxRenderObjects == 0) return;
    if (!PerObjectShadowManager::Enable) {
        RequestAtlas(cmd, 16, 16);
        return;
    }
    // Has to precede the size query, which yields (0, 0) until this has run once.
    sliceManager_->SetupAtlasProperty();
    const engine::Vector2Int size = sliceManager_->ShadowMapAtlasResolution();
    RequestAtlas(cmd, size.x, size.y);
    if (setting->updateMethod == UpdateMethod::PerFrame) {
        // Stale slices are emptied first, so tagged objects can take the freed slices in the same
        // frame. Objects already held are skipped, so registering every frame adds no duplicates.
        UpdateObjects();
        RegisterObjects();
    }
}

namespace {
// The mesh a renderer draws: a mesh renderer's filter mesh or a skinned renderer's own; null for others.
const Mesh* DrawnMesh(const Renderer* renderer) {
    // A null result, such as for a mesh renderer without a filter, makes Execute skip the
    // renderer.
    if (auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(renderer))
        return skinned->sharedMesh().get();
    if (dynamic_cast<const MeshRenderer*>(renderer))
        if (const auto* filter = renderer->GetComponent<MeshFilter>()) return filter->sharedMesh().get();
    return nullptr;
}
} // namespace

void PerObjectShadowPass::Execute(ScriptableRenderContext& context, RenderingData& renderingData) {
    // The size test covers Enable being switched on before any Configure has sized the atlas.
    if (!PerObjectShadowManager::Enable || setting->maxRenderObjects == 0 ||
        sliceManager_->ShadowMapAtlasResolution() == engine::Vector2Int(0, 0))
        return;
    Camera* camera = renderingData.cameraData.camera;
    // Runs before a buffer is taken from the pool, so an error raised here leaves none unreturned.
    sliceManager_->SetupRenderingData(camera);

    auto cmd = CommandBufferPool::Get(k_ProfilingName);
    cmd->BeginSample(k_ProfilingName);
    cmd->SetGlobalTexture(PerObjectShadowSliceManager::s_PerObjectShadowAtlas,
                          perObjectShadowMapAtlasTextureID);
    for (const SliceData& slice : sliceManager_->SliceDataList()) {
        if (!slice.ShouldRender()) continue;
        const SliceDataPerFrame& d = slice.sliceDataPerFrame;
        // Confines the draws to the slice's own tile: offset (512, 0) with resolution (512, 512)
        // covers texels 512 to 1023 across.
        cmd->SetViewport({static_cast<float>(d.sliceOffset.x), static_cast<float>(d.sliceOffset.y),
                          static_cast<float>(d.sliceResolution.x), static_cast<float>(d.sliceResolution.y)});
        cmd->SetViewProjectionMatrices(d.shadowViewMatrix, d.shadowProjMatrix);
        context.ExecuteCommandBuffer(*cmd);
        // Emptied after submission; otherwise the next submission would replay these commands.
        cmd->Clear();
        for (const auto& ref : slice.renderers) {
            const Renderer* renderer = ref.get();
            // The slice holds references, and a renderer may have been destroyed since it was
            // registered.
            if (!renderer) continue;
            const Mesh* mesh = DrawnMesh(renderer);
            const auto material = renderer->sharedMaterial();
            // The first material serves every submesh.
            if (mesh && material)
                for (int submesh = 0; submesh < mesh->subMeshCount(); ++submesh)
                    cmd->DrawRenderer(renderer, material, submesh, setting->usePass);
            // Recorded after the slice's draws, so it is submitted with the next slice's viewport
            // or, for the last slice, by the final submission.
            cmd->SetGlobalMatrixArray(PerObjectShadowSliceManager::s_WorldToUVMatrix,
                                      sliceManager_->WorldToShadowMapAtlasUVMatrixArray());
        }
    }
    // Later passes would otherwise inherit the last slice's light matrices.
    if (camera) cmd->SetViewProjectionMatrices(camera->worldToCameraMatrix(), camera->projectionMatrix());
    cmd->EndSample(k_ProfilingName);
    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}

void PerObjectShadowPass::FrameCleanup(CommandBuffer& cmd) {
    cmd.ReleaseTemporaryRT(perObjectShadowMapAtlasHandle);
}
