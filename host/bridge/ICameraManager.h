// The host's camera service (implemented by CameraManager), installed in GlobalBridge.
#pragma once

#include <memory>
#include <vector>

namespace engine::render {
class Camera;
}

class ICameraManager {
public:
    virtual ~ICameraManager() = default;
    // Adds an overlay camera to the current camera stack in depth order.
    virtual void AddOverLayCamera(engine::render::Camera* camera) = 0;
    // The current camera stack: the live list itself, so that an edit reaches the camera; null while there
    // is no current base camera.
    virtual std::shared_ptr<std::vector<engine::render::Camera*>> CurrentCamStack() const = 0;
};
