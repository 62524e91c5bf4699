// Bloom over the camera colour target: a soft-threshold prefilter, four half-size downsamples, three
// upsamples blended with the level of the same size, and a combine into the frame, all through the
// material "mat_screenBloom.mat" that the game code's resource manager supplies.
//
// One pass object serves every camera in turn (the feature hands it the camera's setting before each
// enqueue). While the material is missing the pass draws nothing and asks again at its next execution.
// Main thread only.
#pragma once

#include "engine/render/Material.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/ScriptableRenderPass.h"

#include <array>
#include <memory>
#include <string>

class ScreenBloom_RenderPass : public engine::render::ScriptableRenderPass {
public:
    // A camera's bloom setting; the component and the feature share the one object.
    struct Setting {
        engine::render::RenderPassEvent rpEvent = engine::render::RenderPassEvent::AfterRenderingPostProcessing;
        float _threshold = 0.8f;
        float _softKnee = 0.5f;
        float _radius = 2.5f;
        float _intensity = 0.8f;
        bool _highQuality = true;
        bool _antiFlicker = true;

        float thresholdGamma() const { return _threshold < 0 ? 0 : _threshold; }
        void SetThresholdGamma(float v) { _threshold = v; }
        float thresholdLinear() const { return GammaToLinear(thresholdGamma()); }
        void SetThresholdLinear(float v) { _threshold = LinearToGamma(v); }
        float softKnee() const { return _softKnee; }
        void SetSoftKnee(float v) { _softKnee = v; }
        float radius() const { return _radius; }
        void SetRadius(float v) { _radius = v; }
        float intensity() const { return _intensity < 0 ? 0 : _intensity; }
        void SetIntensity(float v) { _intensity = v; }
        bool highQuality() const { return _highQuality; }
        void SetHighQuality(bool v) { _highQuality = v; }
        bool antiFlicker() const { return _antiFlicker; }
        void SetAntiFlicker(bool v) { _antiFlicker = v; }

    private:
        static float GammaToLinear(float x);
        static float LinearToGamma(float x);
    };

    static inline const std::string k_RenderTag = "bloom pass";

    ScreenBloom_RenderPass();

    std::shared_ptr<Setting> setting;

    void FrameCleanup(engine::render::CommandBuffer& cmd) override;
    void OnCameraSetup(engine::render::CommandBuffer& cmd, engine::render::RenderingData& renderingData) override;
    void Configure(engine::render::CommandBuffer& cmd,
                   const engine::render::RenderTextureDescriptor& cameraTextureDescriptor) override;
    void Execute(engine::render::ScriptableRenderContext& context,
                 engine::render::RenderingData& renderingData) override;

    // The material shared by every bloom pass; none until the resource manager has supplied it. For tests.
    static void ResetMaterialForTests() { Mat.reset(); }

private:
    static std::shared_ptr<engine::render::Material> Mat;

    engine::render::RenderTargetIdentifier source;
    std::array<engine::render::RenderTargetIdentifier, 4> _blurBuffer1;
    std::array<engine::render::RenderTargetIdentifier, 4> _blurBuffer2;
    engine::render::RenderTargetIdentifier prefiltered{"prefiltered"};
    int targetWidth = 0;
    int targetHeight = 0;
};
