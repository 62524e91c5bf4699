// Gives its camera an objects pass built from its filter while enabled.
// Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/render/Camera.h"
#include "engine/render/RenderObjectsPass.h"
#include "render/CommonRender_CameraComponent.h"

#include <string>
#include <vector>

class CommonRender_RenderObject : public CommonRender_CameraComponent {
public:
    engine::render::FilterSettings filterSetting;
    engine::render::RenderPassEvent renderEvent = engine::render::RenderPassEvent::AfterRenderingOpaques;

    CommonRender_RenderObject()
        : CommonRender_CameraComponent(Common_RenderFeature::Registry::RenderObject) {}

    // Replaces the filter's shader pass names and registers again, enabled or not, once the component has
    // found its camera (at its first enable).
    void SetPassNames(std::vector<std::string> names);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnCameraDestroyed(engine::render::Camera* camera) override;
};
