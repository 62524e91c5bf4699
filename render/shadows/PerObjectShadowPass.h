// The prepare pass: before each camera it refreshes the slice registry and registers tagged objects, then
// draws each drawn slice's shadow casters from the light's view into its viewport of the temporary atlas
// "_PerObjectShadowAtlas". Main thread only, inside the pipeline's per-camera calls.
//
// While PerObjectShadowManager::Enable is off it still requests and clears a 16 x 16 atlas, and draws
// nothing; with maxRenderObjects 0 it requests nothing at all. An error of the slice update is raised out of
// the execution, which the pipeline logs: that camera gets no atlas drawing, and the atlas is still released.
#pragma once

#include "engine/render/RenderTarget.h"
#include "engine/render/ScriptableRenderPass.h"
#include "render/shadows/PerObjectShadowSetting.h"
#include "render/shadows/PerObjectShadowSliceManager.h"

#include <memory>
#include <string>

class PerObjectShadowPass : public engine::render::ScriptableRenderPass {
public:
    PerObjectShadowPass(std::shared_ptr<PerObjectShadowSetting> setting,
                        engine::render::RenderPassEvent renderPassEvent);

    void FrameCleanup(engine::render::CommandBuffer& cmd) override;
    void Configure(engine::render::CommandBuffer& cmd,
                   const engine::render::RenderTextureDescriptor& cameraTextureDescriptor) override;
    void Execute(engine::render::ScriptableRenderContext& context,
                 engine::render::RenderingData& renderingData) override;

    // The pass's slice manager, over the same settings; the one the screen-space pass must be given
    // (PerObjectShadowHelper::SetSliceManager).
    const std::shared_ptr<PerObjectShadowSliceManager>& sliceManager() const { return sliceManager_; }

private:
    static inline const std::string k_ProfilingName = "PerObjectShadowPass";

    void UpdateObjects();
    void RegisterObjects();
    void RequestAtlas(engine::render::CommandBuffer& cmd, int width, int height);

    std::string perObjectShadowMapAtlasHandle;
    engine::render::RenderTargetIdentifier perObjectShadowMapAtlasTextureID;
    std::shared_ptr<PerObjectShadowSetting> setting;
    std::shared_ptr<PerObjectShadowSliceManager> sliceManager_;
};
