// The settings of the screen-space shadow pass, shared by its feature and pass.
#pragma once

#include "engine/render/Material.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/RenderTarget.h"

#include <memory>

class PerObjectShadowRenderSetting {
public:
    engine::render::RenderPassEvent renderPassEvent =
        engine::render::RenderPassEvent::BeforeRenderingTransparents;
    // Material applied to shadow frustums.
    std::shared_ptr<engine::render::Material> renderMat;
    // On: draw into the screen-space shadow texture "_ScreenSpaceShadowMap"; off: into the camera's target.
    bool renderToRenderTexture = false;
    engine::render::RenderTextureFormat renderTextureFormat = engine::render::RenderTextureFormat::R8;
};
