// Gives its camera bloom while enabled; the feature shares its setting object, so changes to it show from
// the next frame. Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/render/Camera.h"
#include "render/CommonRender_CameraComponent.h"
#include "render/ScreenBloom_RenderPass.h"

#include <memory>

class CommonRender_ScreenBloom : public CommonRender_CameraComponent {
public:
    std::shared_ptr<ScreenBloom_RenderPass::Setting> setting = std::make_shared<ScreenBloom_RenderPass::Setting>();

    CommonRender_ScreenBloom() : CommonRender_CameraComponent(Common_RenderFeature::Registry::ScreenBloom) {}

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnCameraDestroyed(engine::render::Camera* camera) override;
};
