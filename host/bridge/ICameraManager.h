// The host's camera service (implemented by CameraManager), installed in GlobalBridge.
#pragma once

#include <optional>
#include <vector>

namespace engine::render {
class Camera;
}

class ICameraManager {
public:
    virtual ~ICameraManager() = default;
    // Adds an overlay camera to the current camera stack in depth order.
    virtual void AddOverLayCamera(engine::render::Camera* camera) = 0;
    // The current camera stack; none while there is no current base camera.
    virtual std::optional<std::vector<engine::render::Camera*>> CurrentCamStack() const = 0;
};
