// The renderer feature that adds the screen-space shadow pass for every camera. Main thread only.
#pragma once

#include "engine/render/ScriptableRendererFeature.h"
#include "render/shadows/PerObjectShadowRenderPass.h"
#include "render/shadows/PerObjectShadowRenderSetting.h"

#include <memory>

class PerObjectShadowRenderFeature : public engine::render::ScriptableRendererFeature {
public:
    // Shared with the pass; its injection point is read when the feature is set up.
    std::shared_ptr<PerObjectShadowRenderSetting> perObjectShadowRenderSetting =
        std::make_shared<PerObjectShadowRenderSetting>();

    void Create() override;
    void AddRenderPasses(engine::render::ScriptableRenderer& renderer,
                         engine::render::RenderingData& renderingData) override;

private:
    std::unique_ptr<PerObjectShadowRenderPass> perObjectShadowRenderPass;
};
