#include "engine/render/Pipeline.h"

#include "engine/core/Object.h"
#include "engine/core/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipelineManager.h"

#include <algorithm>
#include <utility>

namespace engine::render {
namespace {
std::shared_ptr<RenderPipelineAsset> g_asset;
ScriptableRenderContext g_lastFrame;

// The features that the running frame (frames, when game code renders one inside another) has used, held
// until it is over, and those of them that game code added to an asset meanwhile, to be created then.
struct FrameUse {
    int depth = 0;
    std::vector<std::shared_ptr<ScriptableRendererFeature>> used;
    std::vector<std::shared_ptr<ScriptableRendererFeature>> toCreate;
};
FrameUse g_use;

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

void Pipeline::CreateFeature(const std::shared_ptr<ScriptableRendererFeature>& feature) {
    // Creating a feature makes its passes anew; the old ones may be queued in the camera being rendered.
    if (std::find(g_use.used.begin(), g_use.used.end(), feature) != g_use.used.end())
        g_use.toCreate.push_back(feature);
    else
        feature->Create();
}

void Pipeline::RenderFrame() {
    {
        // Counted for as long as the frame runs, also when it ends by an exception.
        struct Depth {
            Depth() { ++g_use.depth; }
            ~Depth() { --g_use.depth; }
        } depth;
        ScriptableRenderContext context;
        // The asset is the frame's, whatever a callback or a pass sets meanwhile; handles to the cameras,
        // since a callback may destroy a camera that is still to be drawn.
        const std::shared_ptr<RenderPipelineAsset> asset = g_asset;
        std::vector<Ref<Camera>> cameras;
        for (Camera* c : CamerasToDraw()) cameras.emplace_back(c);
        for (auto& ref : cameras)
            if (Camera* c = ref.get()) RenderCamera(context, asset.get(), c);
        context.SetCurrentCamera(nullptr);
        g_lastFrame = std::move(context);
    }
    if (g_use.depth > 0) return;
    g_use.used.clear();
    for (auto& feature : std::exchange(g_use.toCreate, {}))
        CallGameCode([&] { feature->Create(); });
}

void Pipeline::RenderCamera(ScriptableRenderContext& context, RenderPipelineAsset* asset, Camera* camera) {
    // Whatever a callback, feature or pass destroys, what this camera's rendering uses stays allocated
    // until it is over: the objects destroyed meanwhile (the camera and its object among them) by the
    // hold, the features (which own most passes) by this copy, and the passes enqueued with their owner.
    // A camera that goes gets nothing more but its end-camera-rendering.
    engine::DestroyHold hold;
    const auto features =
        asset ? asset->rendererFeatures() : std::vector<std::shared_ptr<ScriptableRendererFeature>>{};
    g_use.used.insert(g_use.used.end(), features.begin(), features.end());
    context.SetCurrentCamera(camera);
    Camera::SetCurrent(camera);
    RenderPipelineManager::beginCameraRendering().Invoke(context, camera);
    camera->SendPreCull();
    camera->SendPreRender();
    if (!camera->TeardownStarted()) RenderPasses(context, features, camera);
    camera->SendPostRender();
    RenderPipelineManager::endCameraRendering().Invoke(context, camera);
    Camera::SetCurrent(nullptr);
}

void Pipeline::RenderPasses(ScriptableRenderContext& context,
                            const std::vector<std::shared_ptr<ScriptableRendererFeature>>& features, Camera* camera) {
    RenderingData data;
    data.cameraData.camera = camera;
    data.cameraData.cameraTargetDescriptor = {camera->pixelWidth(), camera->pixelHeight(),
                                              RenderTextureFormat::Default, 24, camera->allowMSAA() ? 4 : 1};
    data.cameraData.isSceneViewCamera = camera->cameraType() == CameraType::SceneView;
    data.cameraData.isPreviewCamera = camera->cameraType() == CameraType::Preview;

    ScriptableRenderer renderer;
    for (const auto& feature : features)
        if (!camera->TeardownStarted() && feature->isActive()) CallGameCode([&] { feature->AddRenderPasses(renderer, data); });

    // A pass whose stage throws gets no later stage in this frame but its clean-up (what the stage had
    // recorded is executed, so that the clean-up finds it); every pass whose set-up ran gets its clean-up,
    // even once its camera has gone.
    struct Run {
        ScriptableRenderPass* pass;
        bool setUp = false;
        bool ok = false;
    };
    std::vector<Run> runs;
    for (ScriptableRenderPass* pass : renderer.activePasses()) runs.push_back({pass});
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return static_cast<int>(a.pass->renderPassEvent()) < static_cast<int>(b.pass->renderPassEvent());
    });

    CommandBuffer cmd;
    auto stage = [&](auto call) {
        const bool ok = CallGameCode(call);
        if (!cmd.commands().empty()) {
            context.ExecuteCommandBuffer(cmd);
            cmd.Clear();
        }
        return ok;
    };
    for (Run& run : runs) {
        if (camera->TeardownStarted()) break;
        run.setUp = true;
        run.ok = stage([&] {
            run.pass->ConfigureTarget(renderer.cameraColorTarget());
            run.pass->OnCameraSetup(cmd, data);
        });
    }
    for (Run& run : runs) {
        if (camera->TeardownStarted()) break;
        if (run.ok && stage([&] { run.pass->Configure(cmd, data.cameraData.cameraTargetDescriptor); }))
            stage([&] { run.pass->Execute(context, data); });
    }
    for (Run& run : runs)
        if (run.setUp) stage([&] { run.pass->FrameCleanup(cmd); });
}

} // namespace engine::render
