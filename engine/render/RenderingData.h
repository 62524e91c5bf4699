// The pipeline's per-camera data handed to renderer features and passes.
#pragma once

#include "engine/render/RenderTarget.h"

namespace engine::render {

class Camera;

struct CameraData {
    Camera* camera = nullptr;
    // The camera colour target: the camera's pixel size, default format, 24-bit depth.
    RenderTextureDescriptor cameraTargetDescriptor;
    bool isSceneViewCamera = false;
    bool isPreviewCamera = false;
};

struct RenderingData {
    CameraData cameraData;
};

} // namespace engine::render
