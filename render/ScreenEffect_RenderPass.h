// Runs a camera's screen-effect render action over the camera colour target, offering the temporaries
// "temp" and "temp2", which the action gets at the size it needs and the pass releases. One pass object
// serves every camera in turn; main thread only. The action is game code: it runs from a copy (it may
// replace or clear `renderAction`), and one that throws is logged while what it recorded still executes.
// The pass lets go of the action at its frame clean-up.
#pragma once

#include "engine/render/RenderPassEvent.h"
#include "engine/render/ScriptableRenderPass.h"

#include <functional>
#include <string>

class ScreenEffect_RenderPass : public engine::render::ScriptableRenderPass {
public:
    using RenderAction = std::function<void(engine::render::CommandBuffer&, engine::render::RenderingData&,
                                            ScreenEffect_RenderPass&)>;

    // A camera's screen-effect entry.
    struct Setting {
        engine::render::RenderPassEvent passEvent = engine::render::RenderPassEvent::AfterRenderingTransparents;
        RenderAction renderAction;
    };

    static inline const std::string k_RenderTag = "Screen Effect";

    engine::render::RenderTargetIdentifier rtSource;
    engine::render::RenderTargetIdentifier tempRT{"temp"};
    engine::render::RenderTargetIdentifier tempRT2{"temp2"};
    RenderAction renderAction;
    int screenWidth = 0;
    int screenHeight = 0;

    void FrameCleanup(engine::render::CommandBuffer& cmd) override;
    void OnCameraSetup(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData) override;
    void Configure(engine::render::CommandBuffer& cmd,
                   const engine::render::RenderTextureDescriptor& cameraTextureDescriptor) override;
    void Execute(engine::render::ScriptableRenderContext& context,
                 engine::render::RenderingData& renderingData) override;
};
