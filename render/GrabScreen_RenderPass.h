// Copies the camera colour target into a half-size temporary that later shaders read as
// "_GrabPassTexture". One pass object serves every camera in turn; main thread only.
#pragma once

#include "engine/render/RenderObjectsPass.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/ScriptableRenderPass.h"

#include <memory>
#include <string>

class GrabScreen_RenderPass : public engine::render::ScriptableRenderPass {
public:
    // A camera's grab entry.
    struct Setting {
        engine::render::RenderPassEvent grabPassEvent = engine::render::RenderPassEvent::AfterRenderingTransparents;
        // Enqueued right after the grab pass, or none.
        std::shared_ptr<engine::render::RenderObjectsPass> renderObjectPass;
    };

    static inline const std::string k_RenderTag = "grab pass";

    void FrameCleanup(engine::render::CommandBuffer& cmd) override;
    void OnCameraSetup(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData) override;
    void Execute(engine::render::ScriptableRenderContext& context,
                 engine::render::RenderingData& renderingData) override;

private:
    const std::string m_GrabPassName = "_GrabPassTexture";
    engine::render::RenderTargetIdentifier tempColorTarget{"_GrabPassTexture"};
    engine::render::RenderTargetIdentifier currentTarget;
};
