// Copies the configured source texture onto the camera's currently active target. It reads the feature's
// setting at every frame (all fields but the injection point, which is taken when the pass is made).
#pragma once

#include "engine/render/ScriptableRenderPass.h"
#include "render/BlitRenderPassSetting.h"

#include <string>

class BlitRenderPass : public engine::render::ScriptableRenderPass {
public:
    explicit BlitRenderPass(const BlitRenderPassSetting& settings);
    void Execute(engine::render::ScriptableRenderContext& context,
                 engine::render::RenderingData& renderingData) override;

private:
    static inline const std::string k_ProfilingName = "BlitRenderPass";
    const BlitRenderPassSetting& settings;
};
