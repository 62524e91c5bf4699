// The pipeline asset: the renderer features that the pipeline asks for passes, in their listed order.
#pragma once

#include "engine/render/ScriptableRendererFeature.h"

#include <memory>
#include <vector>

namespace engine::render {

class RenderPipelineAsset {
public:
    // Creates the feature (ScriptableRendererFeature::Create) and lists it last. A feature that the running
    // pipeline frame uses is listed at once but created at the end of that frame (see Pipeline), where a
    // creation that throws is logged.
    void AddRendererFeature(std::shared_ptr<ScriptableRendererFeature> feature);
    const std::vector<std::shared_ptr<ScriptableRendererFeature>>& rendererFeatures() const { return features_; }

private:
    std::vector<std::shared_ptr<ScriptableRendererFeature>> features_;
};

} // namespace engine::render
