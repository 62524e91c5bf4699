// A renderer feature listed by the pipeline asset: made once, then asked for its passes per camera.
#pragma once

#include "engine/render/RenderingData.h"
#include "engine/render/ScriptableRenderer.h"

#include <string>

namespace engine::render {

class ScriptableRendererFeature {
public:
    virtual ~ScriptableRendererFeature() = default;
    // Called once when the pipeline takes the feature into its asset.
    virtual void Create() = 0;
    virtual void AddRenderPasses(ScriptableRenderer& renderer, RenderingData& renderingData) = 0;

    // An inactive feature is not asked for passes.
    bool isActive() const { return isActive_; }
    void SetActive(bool value) { isActive_ = value; }

private:
    bool isActive_ = true;
};

} // namespace engine::render
