// The render pipeline's per-camera events, raised by Pipeline::RenderFrame around each camera it draws.
#pragma once

#include "engine/render/Event.h"

namespace engine::render {

class Camera;
class ScriptableRenderContext;

class RenderPipelineManager {
public:
    using CameraEvent = Event<ScriptableRenderContext&, Camera*>;

    // Main thread only; handlers stay until removed by the id Add gave.
    static CameraEvent& beginCameraRendering();
    static CameraEvent& endCameraRendering();
};

} // namespace engine::render
