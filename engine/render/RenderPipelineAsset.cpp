/*
 * Has the pipeline create a feature, at once or after the frame, then lists it.
 */
#include "engine/render/RenderPipelineAsset.h"

#include "engine/render/Pipeline.h"

namespace engine::render {

void RenderPipelineAsset::AddRendererFeature(std::shared_ptr<ScriptableRendererFeature> feature) {
    if (!feature) return;
    Pipeline::CreateFeature(feature);
    // Reached only if the call above did not throw.
    features_.push_back(std::move(feature));
}

} // namespace engine::render
