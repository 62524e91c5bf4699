#include "render/Common_RenderFeature.h"

using namespace engine::render;

std::map<int, GrabScreen_RenderPass::Setting> Common_RenderFeature::cam2GrabScreen;
std::map<int, std::shared_ptr<ScreenBloom_RenderPass::Setting>> Common_RenderFeature::cam2ScreenBloom;
std::map<int, ScreenEffect_RenderPass::Setting> Common_RenderFeature::cam2ScreenEffect;
std::map<int, std::shared_ptr<RenderObjectsPass>> Common_RenderFeature::cam2RenderPass;

namespace {

// Turns plain settings into a pass. Depth and stencil are passed on only when their override flags
// are set; otherwise the pass keeps the state it was constructed with.
std::shared_ptr<RenderObjectsPass> BuildObjectsPass(const RenderObjectsSettings& s) {
    const FilterSettings& f = s.filterSettings;
    auto pass = std::make_shared<RenderObjectsPass>(s.passTag, s.Event, f.PassNames, f.RenderQueueType, f.LayerMask,
                                                    s.cameraSettings);
    pass->overrideMaterial = s.overrideMaterial;
    pass->overrideMaterialPassIndex = s.overrideMaterialPassIndex;
    if (s.overrideDepthState) pass->SetDepthState(s.enableWrite, s.depthCompareFunction);
    const StencilStateSettings& st = s.stencilSettings;
    if (st.overrideStencilState)
        pass->SetStencilState(st.stencilReference, st.stencilCompareFunction, st.passOperation, st.failOperation,
                              st.zFailOperation);
    return pass;
}

// Gives end() for a null camera as well as for one with no entry, so callers test a single
// condition.
template <class M>
auto Find(M& map, const Camera* camera) {
    return camera ? map.find(camera->GetInstanceID()) : map.end();
}

} // namespace

void Common_RenderFeature::AddCamera_GrabScreen(Camera* camera, RenderPassEvent grabPassEvent,
                                                RenderObjectsSettings* settings) {
    if (!camera) return;
    GrabScreen_RenderPass::Setting entry;
    entry.grabPassEvent = grabPassEvent;
    if (settings) {
        // Must come before the build, which reads the tag from these settings.
        settings->passTag = "GrabRenderPass";
        entry.renderObjectPass = BuildObjectsPass(*settings);
    }
    // Assignment replaces an earlier entry for this camera, so registering twice leaves one grab,
    // and a call without settings drops the earlier objects pass.
    cam2GrabScreen[camera->GetInstanceID()] = std::move(entry);
}

void Common_RenderFeature::RemoveCamera_GrabScreen(Camera* camera) {
    if (camera) cam2GrabScreen.erase(camera->GetInstanceID());
}

void Common_RenderFeature::AddCamera_ScreenBloom(Camera* camera, std::shared_ptr<ScreenBloom_RenderPass::Setting> setting) {
    if (camera) cam2ScreenBloom[camera->GetInstanceID()] = std::move(setting);
}

void Common_RenderFeature::RemoveCamera_ScreenBloom(Camera* camera) {
    if (camera) cam2ScreenBloom.erase(camera->GetInstanceID());
}

void Common_RenderFeature::AddCamera_RenderObject(Camera* camera, const FilterSettings& filter,
                                                  RenderPassEvent renderEvent) {
    if (!camera) return;
    // Everything but the event and the filter stays at its default, and the pass is built from
    // this copy, so later edits to the caller's filter need a new registration.
    RenderObjectsSettings settings;
    settings.Event = renderEvent;
    settings.filterSettings = filter;
    cam2RenderPass[camera->GetInstanceID()] = BuildObjectsPass(settings);
}

void Common_RenderFeature::RemoveCamera_RenderObject(Camera* camera) {
    if (camera) cam2RenderPass.erase(camera->GetInstanceID());
}

void Common_RenderFeature::AddCamera_ScreenEffect(Camera* camera, RenderPassEvent passEvent,
                                                  ScreenEffect_RenderPass::RenderAction renderAction) {
    if (camera) cam2ScreenEffect[camera->GetInstanceID()] = {passEvent, std::move(renderAction)};
}

void Common_RenderFeature::RemoveCamera_ScreenEffect(Camera* camera) {
    if (camera) cam2ScreenEffect.erase(camera->GetInstanceID());
}

void Common_RenderFeature::RemoveCamera(Registry registry, int cameraId) {
    switch (registry) {
    case Registry::GrabScreen:
        cam2GrabScreen.erase(cameraId);
        break;
    case Registry::ScreenBloom:
        cam2ScreenBloom.erase(cameraId);
        break;
    case Registry::RenderObject:
        cam2RenderPass.erase(cameraId);
        break;
    case Registry::ScreenEffect:
        cam2ScreenEffect.erase(cameraId);
        break;
    }
}

void Common_RenderFeature::Clear() {
    cam2GrabScreen.clear();
    cam2ScreenBloom.clear();
    cam2RenderPass.clear();
    cam2ScreenEffect.clear();
}

RenderObjectsPass* Common_RenderFeature::RenderObjectPassOf(const Camera* camera) {
    auto it = Find(cam2RenderPass, camera);
    return it == cam2RenderPass.end() ? nullptr : it->second.get();
}

void Common_RenderFeature::Create() {
    grabPass = std::make_unique<GrabScreen_RenderPass>();
    bloomPass = std::make_unique<ScreenBloom_RenderPass>();
    screenEffectPass = std::make_unique<ScreenEffect_RenderPass>();
}

void Common_RenderFeature::AddRenderPasses(ScriptableRenderer& renderer, RenderingData& renderingData) {
    const Camera* camera = renderingData.cameraData.camera;
    if (auto it = Find(cam2GrabScreen, camera); it != cam2GrabScreen.end()) {
        grabPass->SetRenderPassEvent(it->second.grabPassEvent);
        renderer.EnqueuePass(grabPass.get());
        // The entries' own passes are held for the camera's rendering: a pass may remove its entry.
        if (it->second.renderObjectPass) renderer.EnqueuePass(it->second.renderObjectPass);
    }
    if (auto it = Find(cam2ScreenBloom, camera); it != cam2ScreenBloom.end() && it->second) {
        bloomPass->setting = it->second;
        bloomPass->SetRenderPassEvent(it->second->rpEvent);
        renderer.EnqueuePass(bloomPass.get());
    }
    if (auto it = Find(cam2RenderPass, camera); it != cam2RenderPass.end())
        renderer.EnqueuePass(it->second);
    if (auto it = Find(cam2ScreenEffect, camera); it != cam2ScreenEffect.end()) {
        screenEffectPass->SetRenderPassEvent(it->second.passEvent);
        screenEffectPass->renderAction = it->second.renderAction;
        renderer.EnqueuePass(screenEffectPass.get());
    }
}
