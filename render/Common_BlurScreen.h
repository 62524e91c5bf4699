// Blurs its camera's whole frame with the package material "mat_screenBlur.mat". While the material is
// missing the effect draws nothing and looks again the next frame. Main thread only.
#pragma once

#include "engine/render/Material.h"
#include "render/CommonRender_ScreenEffect.h"

#include <memory>

class Common_BlurScreen : public CommonRender_ScreenEffect {
public:
    float blurRadius = 1;
    int downSample = 1;
    int iteration = 3;

protected:
    void RenderAction(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData,
                      ScreenEffect_RenderPass& pass) override;

private:
    std::shared_ptr<engine::render::Material> blurMat;
};
