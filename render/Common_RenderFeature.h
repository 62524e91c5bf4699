// The renderer feature through which camera components add passes to their own cameras: four process-wide
// registries keyed by camera (grab, bloom, objects pass, screen effect), looked up for each camera the
// pipeline asks about. Cameras that no component registered get nothing.
//
// Main thread only; the registries are not locked. Keys are the cameras' instance ids, which are never
// reused, so an entry left by a destroyed camera can never match another camera. A null camera registers
// and removes nothing.
#pragma once

#include "engine/render/Camera.h"
#include "engine/render/RenderObjectsPass.h"
#include "engine/render/ScriptableRendererFeature.h"
#include "render/GrabScreen_RenderPass.h"
#include "render/ScreenBloom_RenderPass.h"
#include "render/ScreenEffect_RenderPass.h"

#include <map>
#include <memory>

class Common_RenderFeature : public engine::render::ScriptableRendererFeature {
public:
    using Camera = engine::render::Camera;

    static std::map<int, GrabScreen_RenderPass::Setting> cam2GrabScreen;
    static std::map<int, std::shared_ptr<ScreenBloom_RenderPass::Setting>> cam2ScreenBloom;
    static std::map<int, ScreenEffect_RenderPass::Setting> cam2ScreenEffect;

    // With `settings`, their pass tag becomes "GrabRenderPass" (in the caller's object) and an objects pass
    // built from them follows the grab pass.
    static void AddCamera_GrabScreen(Camera* camera, engine::render::RenderPassEvent grabPassEvent,
                                     engine::render::RenderObjectsSettings* settings);
    static void RemoveCamera_GrabScreen(Camera* camera);
    // Keeps the setting object itself, so later changes to it show without registering again.
    static void AddCamera_ScreenBloom(Camera* camera, std::shared_ptr<ScreenBloom_RenderPass::Setting> setting);
    static void RemoveCamera_ScreenBloom(Camera* camera);
    static void AddCamera_RenderObject(Camera* camera, const engine::render::FilterSettings& filter,
                                       engine::render::RenderPassEvent renderEvent);
    static void RemoveCamera_RenderObject(Camera* camera);
    static void AddCamera_ScreenEffect(Camera* camera, engine::render::RenderPassEvent passEvent,
                                       ScreenEffect_RenderPass::RenderAction renderAction);
    static void RemoveCamera_ScreenEffect(Camera* camera);
    static void Clear();

    // The four registries, and the removal of a camera's entry by its instance id, for a component that
    // goes while its camera may already be freed.
    enum class Registry { GrabScreen, ScreenBloom, RenderObject, ScreenEffect };
    static void RemoveCamera(Registry registry, int cameraId);

    // The camera's objects pass, or null; for tests and the game code's inspection.
    static engine::render::RenderObjectsPass* RenderObjectPassOf(const Camera* camera);
    // How many cameras have an objects pass.
    static size_t RenderObjectPassCount() { return cam2RenderPass.size(); }

    void Create() override;
    void AddRenderPasses(engine::render::ScriptableRenderer& renderer,
                         engine::render::RenderingData& renderingData) override;

private:
    static std::map<int, std::shared_ptr<engine::render::RenderObjectsPass>> cam2RenderPass;

    std::unique_ptr<GrabScreen_RenderPass> grabPass;
    std::unique_ptr<ScreenBloom_RenderPass> bloomPass;
    std::unique_ptr<ScreenEffect_RenderPass> screenEffectPass;
};
