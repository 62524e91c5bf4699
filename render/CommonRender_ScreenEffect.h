// Base of the screen effects: while enabled, registers its RenderAction as its camera's screen effect.
// Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/RenderingData.h"
#include "render/CommonRender_CameraComponent.h"
#include "render/ScreenEffect_RenderPass.h"

class CommonRender_ScreenEffect : public CommonRender_CameraComponent {
public:
    engine::render::RenderPassEvent passEvent = engine::render::RenderPassEvent::AfterRenderingOpaques;

protected:
    CommonRender_ScreenEffect()
        : CommonRender_CameraComponent(Common_RenderFeature::Registry::ScreenEffect) {}
    // Finds the camera, registers, then OnAddCamera.
    void OnEnable() override;
    // Called after the effect has been registered.
    virtual void OnAddCamera() {}
    // Records the effect's work for one camera and frame.
    virtual void RenderAction(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData,
                              ScreenEffect_RenderPass& pass) = 0;
    // Removes the camera's screen effect (whoever registered it), then OnRemoveCamera.
    void OnDisable() override;
    // Called after the effect has been removed.
    virtual void OnRemoveCamera() {}
    // The disable step, for a camera destroyed while the effect is registered.
    void OnCameraDestroyed(engine::render::Camera* camera) override;
};
