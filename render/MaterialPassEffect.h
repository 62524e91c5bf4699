// The frame through one material: a full-size copy into "temp", then "temp" back through every pass.
#pragma once

#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/RenderingData.h"
#include "render/ScreenEffect_RenderPass.h"

#include <memory>

class MaterialPassEffect {
public:
    // Records nothing without a material.
    static void Record(engine::render::CommandBuffer& cmd, const engine::render::RenderingData& renderingData,
                       ScreenEffect_RenderPass& pass, const std::shared_ptr<engine::render::Material>& material);
};
