/*
 * Drives a frame from a player hook: RenderFrame lists the cameras, takes one context through
 * RenderCamera for each, then keeps it as the last frame. For each camera, the passes share one
 * command buffer, which is flushed to the context after each step so that commands arrive in step
 * order. Passes are gathered afresh for each camera from the active asset's features.
 */
#include "engine/render/Pipeline.h"

#include "engine/core/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipelineManager.h"

#include <algorithm>

namespace engine::render {
namespace {
std::shared_ptr<RenderPipelineAsset> g_asset;
ScriptableRenderContext g_lastFrame;

bool Drawable(Camera* c, CameraRenderType type) { return c && c->isActiveAndEnabled() && c->renderType() == type; }
} // namespace

void Pipeline::Install(Player& player) {
    player.AddFrameHook([] { RenderFrame(); });
}

void Pipeline::SetActiveAsset(std::shared_ptr<RenderPipelineAsset> asset) { g_asset = std::move(asset); }

const std::shared_ptr<RenderPipelineAsset>& Pipeline::activeAsset() { return g_asset; }

const ScriptableRenderContext& Pipeline::lastFrame() { return g_lastFrame; }

std::vector<Camera*> Pipeline::CamerasToDraw() {
    std::vector<Camera*> bases;
    for (Camera* c : Camera::allCameras())
        if (Drawable(c, CameraRenderType::Base)) bases.push_back(c);
    // Cameras A, B and C created in that order with depths 1, 0 and 0 come out as B, C, A.
    std::stable_sort(bases.begin(), bases.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    std::vector<Camera*> out;
    for (Camera* base : bases) {
        out.push_back(base);
        // Drawable also drops null stack entries. An overlay stacked on two drawn bases is listed,
        // and so drawn, once for each.
        for (Camera* overlay : *base->cameraStack())
            if (Drawable(overlay, CameraRenderType::Overlay)) out.push_back(overlay);
    }
    return out;
}

void Pipeline::RenderFrame() {
    ScriptableRenderContext context;
    // Handles, since a callback may destroy a camera that is still to be drawn.
    std::vector<Ref<Camera>> cameras;
    for (Camera* c : CamerasToDraw()) cameras.emplace_back(c);
    for (auto& ref : cameras)
        if (Camera* c = ref.get()) RenderCamera(context, c);
    context.SetCurrentCamera(nullptr);
    // Stored only once every camera is done, so lastFrame() still gives the previous frame to
    // callbacks during this one.
    g_lastFrame = std::move(context);
}

void Pipeline::RenderCamera(ScriptableRenderContext& context, Camera* camera) {
    Ref<Camera> alive(camera);
    context.SetCurrentCamera(camera);
    Camera::SetCurrent(camera);
    RenderPipelineManager::beginCameraRendering().Invoke(context, camera);
    if (!alive) return;
    camera->SendPreCull();
    camera->SendPreRender();

    RenderingData data;
    data.cameraData.camera = camera;
    data.cameraData.cameraTargetDescriptor = {camera->pixelWidth(), camera->pixelHeight(),
                                              RenderTextureFormat::Default, 24, camera->allowMSAA() ? 4 : 1};
    data.cameraData.isSceneViewCamera = camera->cameraType() == CameraType::SceneView;
    data.cameraData.isPreviewCamera = camera->cameraType() == CameraType::Preview;

    // A new renderer for each camera, so passes added for one do not carry over to the next.
    ScriptableRenderer renderer;
    if (g_asset)
        for (auto& feature : g_asset->rendererFeatures())
            if (feature->isActive()) feature->AddRenderPasses(renderer, data);
    std::vector<ScriptableRenderPass*> passes = renderer.activePasses();
    std::stable_sort(passes.begin(), passes.end(), [](auto* a, auto* b) {
        return static_cast<int>(a->renderPassEvent()) < static_cast<int>(b->renderPassEvent());
    });

    CommandBuffer cmd;
    auto flush = [&] {
        // With nothing recorded, no empty buffer reaches the context. After a flush the buffer is
        // cleared, or the next flush would submit the same commands again.
        if (cmd.commands().empty()) return;
        context.ExecuteCommandBuffer(cmd);
        cmd.Clear();
    };
    // A loop of its own, so the set-up commands of all passes reach the context before the first
    // pass executes.
    for (auto* pass : passes) {
        pass->ConfigureTarget(renderer.cameraColorTarget());
        pass->OnCameraSetup(cmd, data);
        flush();
    }
    for (auto* pass : passes) {
        pass->Configure(cmd, data.cameraData.cameraTargetDescriptor);
        // Execute gets the context, not this buffer, so the configure commands must go in first or
        // they would land after whatever the pass submits itself.
        flush();
        pass->Execute(context, data);
    }
    // Clean-up waits until the last pass has executed, so what one pass sets up is still there for
    // those after it.
    for (auto* pass : passes) {
        pass->FrameCleanup(cmd);
        flush();
    }

    if (alive) camera->SendPostRender();
    RenderPipelineManager::endCameraRendering().Invoke(context, camera);
    Camera::SetCurrent(nullptr);
}

} // namespace engine::render
