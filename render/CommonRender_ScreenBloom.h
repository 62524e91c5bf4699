// Gives its camera bloom while enabled; the feature shares its setting object, so changes to it show from
// the next frame. Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "render/ScreenBloom_RenderPass.h"

#include <memory>

class CommonRender_ScreenBloom : public engine::Behaviour {
public:
    std::shared_ptr<ScreenBloom_RenderPass::Setting> setting = std::make_shared<ScreenBloom_RenderPass::Setting>();

protected:
    void OnAttached() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::render::Camera> myCamera;
};
