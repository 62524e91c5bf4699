// One frame of the render pipeline, run once per Player frame after Install.
//
// A frame draws each base camera (active, enabled, render type base) in ascending camera depth (equal
// depths keep creation order), each followed by the active and enabled overlay cameras of its stack in
// stack order. For each camera: raise begin-camera-rendering, the camera's pre-cull and pre-render
// callbacks, ask every active feature of the active asset for its passes, order them by injection point
// (stable), run every pass's camera set-up, then configure and execute per pass, then every frame
// clean-up; the post-render callback; raise end-camera-rendering. Main thread only.
//
// Game code that runs in a frame may throw or destroy what is being drawn. A callback, feature or pass
// stage that throws is logged (the engine log) and costs that call: a pass that throws gets no later
// stage in that camera's frame but its clean-up. A camera destroyed during its rendering gets nothing
// more but its end-camera-rendering; every pass set up for it is still cleaned up. A feature that the
// running frame uses and that game code adds to an asset again meanwhile (a quality switch) is created again
// only once the frame is over: the passes it has queued stay whole, and it draws anew from the next frame.
#pragma once

#include "engine/render/RenderPipelineAsset.h"
#include "engine/render/ScriptableRenderContext.h"

#include <memory>
#include <vector>

namespace engine {
class Player;
}

namespace engine::render {

class Camera;

class Pipeline {
public:
    // Renders one pipeline frame at the end of each of the player's frames.
    static void Install(Player& player);
    static void RenderFrame();
    // The cameras the next frame draws, in order.
    static std::vector<Camera*> CamerasToDraw();

    // The asset whose features are asked for passes; none draws cameras without passes.
    static void SetActiveAsset(std::shared_ptr<RenderPipelineAsset> asset);
    static const std::shared_ptr<RenderPipelineAsset>& activeAsset();

    // The context of the last frame rendered, with its frame logs; for tests.
    static const ScriptableRenderContext& lastFrame();

private:
    friend class RenderPipelineAsset;
    // Creates the feature now, or at the end of the running frame when that frame uses it.
    static void CreateFeature(const std::shared_ptr<ScriptableRendererFeature>& feature);
    static void RenderCamera(ScriptableRenderContext& context, RenderPipelineAsset* asset, Camera* camera);
    static void RenderPasses(ScriptableRenderContext& context,
                             const std::vector<std::shared_ptr<ScriptableRendererFeature>>& features, Camera* camera);
};

} // namespace engine::render
