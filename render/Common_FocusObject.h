// Blurs its camera's frame and moves one object onto the layer "FocusSp", which a second camera draws
// sharp over it. The project's layer table must name "FocusSp"; registering without it raises an argument
// error. The blur material is the package material resourceFolder + "/mat_screenBlur.mat". Main thread only.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "render/CommonRender_ScreenEffect.h"

#include <memory>
#include <string>

class Common_FocusObject : public CommonRender_ScreenEffect {
public:
    // The package-resources folder that holds the render pipeline's assets.
    static inline const std::string resourceFolder = "RenderPipeline";

    float blurRadius = 0;
    int iteration = 3;
    engine::Ref<engine::GameObject> focusGo;
    engine::Ref<engine::render::Camera> focusCam;
    int downSample = 1;

protected:
    void OnAddCamera() override;
    void RenderAction(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData,
                      ScreenEffect_RenderPass& pass) override;
    void OnRemoveCamera() override;

private:
    std::shared_ptr<engine::render::Material> blurMat;
    // The focus object's own layer, saved at registration.
    int layer = 0;
};
