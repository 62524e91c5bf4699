// The screen-space shadow pass: draws one receiver cube per drawn slice, instanced, with the settings'
// material, into the camera's target or into the temporary "_ScreenSpaceShadowMap". Instance i reads entry
// i of "_WorldToUVMatrix" and "_SliceUVOffsetExtend" from the property block; the atlas and its texel size
// are global values. Main thread only.
//
// It draws nothing, silently, without a scene helper (PerObjectShadowHelper) holding a slice manager, a
// material, slices, or an atlas size. It does not look at PerObjectShadowManager::Enable.
#pragma once

#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ScriptableRenderPass.h"
#include "render/shadows/PerObjectShadowRenderSetting.h"
#include "render/shadows/PerObjectShadowSliceManager.h"

#include <memory>
#include <string>

class PerObjectShadowRenderPass : public engine::render::ScriptableRenderPass {
public:
    explicit PerObjectShadowRenderPass(std::shared_ptr<PerObjectShadowRenderSetting> renderSetting);

    void Configure(engine::render::CommandBuffer& cmd,
                   const engine::render::RenderTextureDescriptor& cameraTextureDescriptor) override;
    void Execute(engine::render::ScriptableRenderContext& context,
                 engine::render::RenderingData& renderingData) override;

private:
    static inline const std::string k_ProfilingName = "PerObjectShadowRenderPass";

    // The scene helper's slice manager, or none without a helper.
    std::shared_ptr<PerObjectShadowSliceManager> SliceManager() const;

    std::string screenSpaceShadowMapHandle;
    engine::render::RenderTargetIdentifier screenSpaceShadowMapTextureID;
    std::shared_ptr<PerObjectShadowRenderSetting> renderSetting;
    engine::render::MaterialPropertyBlock block;
};
