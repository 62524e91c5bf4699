/*
 * Builds the shadow atlas pass and enqueues it; Create must run first, and the renderer gets a raw
 * pointer to a pass this feature owns.
 */
#include "render/shadows/PerObjectShadowPrepareFeature.h"

void PerObjectShadowPrepareFeature::Create() {
    // Replaces any earlier pass, so a slice manager obtained before this call no longer belongs to
    // the pass being drawn.
    perObjectShadowPass = std::make_unique<PerObjectShadowPass>(perObjectShadowSetting, renderPassEvent);
}

void PerObjectShadowPrepareFeature::AddRenderPasses(engine::render::ScriptableRenderer& renderer,
                                                    engine::render::RenderingData&) {
    renderer.EnqueuePass(perObjectShadowPass.get());
}

std::shared_ptr<PerObjectShadowSliceManager> PerObjectShadowPrepareFeature::SliceManager() const {
    return perObjectShadowPass ? perObjectShadowPass->sliceManager() : nullptr;
}
