// The pipeline's standard objects pass: draws the visible renderers that its filter selects, optionally
// with an override material and depth/stencil state. The stand-in records one DrawRenderers command.
#pragma once

#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/ScriptableRenderPass.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::render {

enum class CompareFunction { Disabled, Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOp { Keep, Zero, Replace, IncrementSaturate, DecrementSaturate, Invert, IncrementWrap, DecrementWrap };

// Which renderers an objects pass draws.
struct FilterSettings {
    // The type is written with its full name because the member has the same name and would hide
    // it inside the struct.
    engine::render::RenderQueueType RenderQueueType = engine::render::RenderQueueType::Opaque;
    int LayerMask = 0;
    std::vector<std::string> PassNames;
};

// Field order matters: SetStencilState fills this struct by position, and the three operations
// share one type, so swapping two of them would still compile.
struct StencilStateSettings {
    bool overrideStencilState = false;
    int stencilReference = 0;
    CompareFunction stencilCompareFunction = CompareFunction::Always;
    StencilOp passOperation = StencilOp::Keep;
    StencilOp failOperation = StencilOp::Keep;
    StencilOp zFailOperation = StencilOp::Keep;
};

struct CustomCameraSettings {
    bool overrideCamera = false;
    bool restoreCamera = true;
    float cameraFieldOfView = 60;
    float offsetX = 0, offsetY = 0, offsetZ = 0;
};

// The settings of an objects pass, with the pipeline's defaults.
struct RenderObjectsSettings {
    std::string passTag = "RenderObjectsFeature";
    // The value 300, the same event a ScriptableRenderPass starts with.
    RenderPassEvent Event = RenderPassEvent::AfterRenderingOpaques;
    FilterSettings filterSettings;
    std::shared_ptr<Material> overrideMaterial;
    int overrideMaterialPassIndex = 0;
    bool overrideDepthState = false;
    CompareFunction depthCompareFunction = CompareFunction::LessEqual;
    bool enableWrite = true;
    StencilStateSettings stencilSettings;
    CustomCameraSettings cameraSettings;
};

class RenderObjectsPass : public ScriptableRenderPass {
public:
    // The camera settings are copied and the other arguments are taken by value, so the caller's
    // objects may change or die afterwards without touching the pass.
    RenderObjectsPass(std::string profilerTag, RenderPassEvent renderPassEvent, std::vector<std::string> shaderTags,
                      RenderQueueType renderQueueType, int layerMask, const CustomCameraSettings& cameraSettings);

    // Execute reads this field and the pass index below at each run, so a change applies from the
    // next Execute without rebuilding the pass.
    std::shared_ptr<Material> overrideMaterial;
    int overrideMaterialPassIndex = 0;

    // The default function here differs from the one depthFunction_ starts with:
    // SetDepthState(true) alone moves depthFunction() from LessEqual to Less.
    void SetDepthState(bool writeEnabled, CompareFunction function = CompareFunction::Less);
    void SetStencilState(int reference, CompareFunction compareFunction, StencilOp passOp, StencilOp failOp,
                         StencilOp zFailOp);

    // The getters that return references point into the pass, so a result must not be used after
    // the pass is destroyed.
    const std::string& profilerTag() const { return profilerTag_; }
    const std::vector<std::string>& shaderTags() const { return shaderTags_; }
    RenderQueueType renderQueueType() const { return renderQueueType_; }
    int layerMask() const { return layerMask_; }
    const CustomCameraSettings& cameraSettings() const { return cameraSettings_; }
    bool depthOverridden() const { return depthOverridden_; }
    bool depthWrite() const { return depthWrite_; }
    CompareFunction depthFunction() const { return depthFunction_; }
    const StencilStateSettings& stencil() const { return stencil_; }

    void Execute(ScriptableRenderContext& context, RenderingData& renderingData) override;

private:
    // Serves twice in Execute: to get the command buffer from the pool and to name the sample
    // around the draw.
    std::string profilerTag_;
    std::vector<std::string> shaderTags_;
    RenderQueueType renderQueueType_;
    int layerMask_;
    CustomCameraSettings cameraSettings_;
    // Turns true at the first SetDepthState, and no member sets it back.
    bool depthOverridden_ = false;
    bool depthWrite_ = true;
    CompareFunction depthFunction_ = CompareFunction::LessEqual;
    // Reads as not overridden, with Always and three Keep operations, until SetStencilState
    // replaces the whole struct.
    StencilStateSettings stencil_;
};

} // namespace engine::render
