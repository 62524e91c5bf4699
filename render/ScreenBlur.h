// The two-pass blur that the blur and focus effects record: a copy down to "temp", rounds of the blur
// material's passes 0 and 1 between "temp" and "temp2", and a copy back.
#pragma once

#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "render/ScreenEffect_RenderPass.h"

#include <memory>

class ScreenBlur {
public:
    // `width` and `height` are the camera target's; only the low five bits of `downSample` count.
    static void Record(engine::render::CommandBuffer& cmd, ScreenEffect_RenderPass& pass, int width, int height,
                       const std::shared_ptr<engine::render::Material>& blurMat, float blurRadius, int downSample,
                       int iteration);
};
