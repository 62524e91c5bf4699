/*
 * Builds one shadow render pass from the feature's settings and enqueues it through a non-owning
 * pointer, so Create must come before AddRenderPasses.
 */
#include "render/shadows/PerObjectShadowRenderFeature.h"

void PerObjectShadowRenderFeature::Create() {
    perObjectShadowRenderPass = std::make_unique<PerObjectShadowRenderPass>(perObjectShadowRenderSetting);
}

void PerObjectShadowRenderFeature::AddRenderPasses(engine::render::ScriptableRenderer& renderer,
                                                   engine::render::RenderingData&) {
    renderer.EnqueuePass(perObjectShadowRenderPass.get());
}
