// Composites a half-size copy of its camera's frame with a blurred copy through "mat_depthField.mat",
// focused at `focusTransform` (or `focalDistance` without one). Both materials come from the game code's
// resource manager; while either is missing the effect draws nothing and asks again the next frame.
// Main thread only.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "render/CommonRender_ScreenEffect.h"

#include <memory>

class Common_DepthOfField : public CommonRender_ScreenEffect {
public:
    int interator = 2; // kept for the game code; the effect does not read it
    float blurSize = 0.1f;
    float focalDistance = 10;
    float aperture = 3;

    // The point in focus, or null; it reads as null once its object is destroyed.
    engine::Transform* focusTransform() const;
    void SetFocusTransform(engine::Transform* t);

protected:
    void RenderAction(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData,
                      ScreenEffect_RenderPass& pass) override;

private:
    std::shared_ptr<engine::render::Material> blurMat;
    std::shared_ptr<engine::render::Material> depthMat;
    engine::Ref<engine::GameObject> focusObject_;
};
