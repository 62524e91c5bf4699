// Gives its camera the grab pass (and, on request, an objects pass right after it) while enabled.
// Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/render/Camera.h"
#include "engine/render/RenderObjectsPass.h"
#include "render/CommonRender_CameraComponent.h"

class CommonRender_GrabScreen : public CommonRender_CameraComponent {
public:
    engine::render::RenderPassEvent grabPassEvent = engine::render::RenderPassEvent::AfterRenderingTransparents;
    engine::render::RenderObjectsSettings renderSetting;
    // When true the grab entry also gets an objects pass built from renderSetting.
    bool isRenderObject = false;

    CommonRender_GrabScreen() : CommonRender_CameraComponent(Common_RenderFeature::Registry::GrabScreen) {}

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnCameraDestroyed(engine::render::Camera* camera) override;
};
