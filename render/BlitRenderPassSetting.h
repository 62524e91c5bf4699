// The settings of the blit feature: what to copy onto the camera's active target, through which material.
#pragma once

#include "engine/render/Material.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/RenderTexture.h"

#include <memory>
#include <string>

struct BlitRenderPassSetting {
    enum class SourceTextureFrom { RenderTextureObject = 0, GlobalTexture = 1 };

    engine::render::RenderPassEvent renderPassEvent = engine::render::RenderPassEvent::BeforeRenderingTransparents;
    // With a material the copy runs all its passes; without one it is plain.
    std::shared_ptr<engine::render::Material> blitMat;
    SourceTextureFrom sourceTextureFrom = SourceTextureFrom::GlobalTexture;
    std::shared_ptr<engine::render::RenderTexture> renderTextureObject;
    std::string globalTextureName;
};
