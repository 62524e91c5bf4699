// Gives its camera the grab pass (and, on request, an objects pass right after it) while enabled.
// Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderObjectsPass.h"

class CommonRender_GrabScreen : public engine::Behaviour {
public:
    engine::render::RenderPassEvent grabPassEvent = engine::render::RenderPassEvent::AfterRenderingTransparents;
    engine::render::RenderObjectsSettings renderSetting;
    // When true the grab entry also gets an objects pass built from renderSetting.
    bool isRenderObject = false;

protected:
    void OnAttached() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::render::Camera> myCamera;
};
