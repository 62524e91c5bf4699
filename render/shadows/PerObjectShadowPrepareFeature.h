// The renderer feature that owns the per-object shadow settings and adds the prepare pass (the shadow
// atlas) for every camera. Each set-up by the pipeline makes a new pass, and with it a new, empty slice
// manager. Main thread only.
#pragma once

#include "engine/render/RenderPassEvent.h"
#include "engine/render/ScriptableRendererFeature.h"
#include "render/shadows/PerObjectShadowPass.h"
#include "render/shadows/PerObjectShadowSetting.h"

#include <memory>

class PerObjectShadowPrepareFeature : public engine::render::ScriptableRendererFeature {
public:
    // Read when the feature is set up.
    engine::render::RenderPassEvent renderPassEvent = engine::render::RenderPassEvent::AfterRenderingShadows;
    // Shared with the pass and its slice manager.
    std::shared_ptr<PerObjectShadowSetting> perObjectShadowSetting =
        std::make_shared<PerObjectShadowSetting>();

    void Create() override;
    void AddRenderPasses(engine::render::ScriptableRenderer& renderer,
                         engine::render::RenderingData& renderingData) override;

    // The slice manager of the current pass, which the game code hands to PerObjectShadowHelper for the
    // screen-space pass; none before the feature is set up.
    std::shared_ptr<PerObjectShadowSliceManager> SliceManager() const;

private:
    std::unique_ptr<PerObjectShadowPass> perObjectShadowPass;
};
