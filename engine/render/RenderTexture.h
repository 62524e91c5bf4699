// A render texture asset: a texture that passes draw into or copy from.
#pragma once

#include "engine/render/RenderTarget.h"
#include "engine/render/Texture.h"

#include <string>

namespace engine::render {

class RenderTexture : public Texture {
public:
    RenderTexture(std::string name, int width, int height) : Texture(std::move(name), width, height) {}
    // The target that names this texture.
    RenderTargetIdentifier identifier() const { return {Name(), GetInstanceID()}; }
};

} // namespace engine::render
