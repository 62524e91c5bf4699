// Runs its camera's frame through a material that the game code sets; without one it draws nothing.
// Runs after transparents (500) unless the game code changes passEvent before it is enabled.
#pragma once

#include "engine/render/Material.h"
#include "render/CommonRender_ScreenEffect.h"

#include <memory>

class Common_ScreenOutline : public CommonRender_ScreenEffect {
public:
    Common_ScreenOutline();
    // Used from the next frame; null is allowed.
    void SetMaterial(std::shared_ptr<engine::render::Material> material) { outlineMat = std::move(material); }

protected:
    void RenderAction(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData,
                      ScreenEffect_RenderPass& pass) override;

private:
    std::shared_ptr<engine::render::Material> outlineMat;
};
