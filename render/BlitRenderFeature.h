// Copies a render texture or a global shader texture onto each camera's active target, plainly or through
// a material; by default before transparents. Main thread only, inside the pipeline's frame.
#pragma once

#include "engine/render/ScriptableRendererFeature.h"
#include "render/BlitRenderPass.h"
#include "render/BlitRenderPassSetting.h"

#include <memory>

class BlitRenderFeature : public engine::render::ScriptableRendererFeature {
public:
    BlitRenderPassSetting setting;

    void Create() override { blitRenderPass = std::make_unique<BlitRenderPass>(setting); }
    void AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData&) override {
        renderer.EnqueuePass(blitRenderPass.get());
    }

private:
    std::unique_ptr<BlitRenderPass> blitRenderPass;
};
