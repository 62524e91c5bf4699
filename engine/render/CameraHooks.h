// The engine's own per-camera callbacks: a behaviour on a camera's game object that derives from this is
// called around that camera's rendering, while it is active and enabled.
#pragma once

namespace engine::render {

class CameraHooks {
public:
    virtual ~CameraHooks() = default;
    // Before the camera culls the scene.
    virtual void OnPreCull() {}
    // Before the camera renders.
    virtual void OnPreRender() {}
    // After the camera has rendered.
    virtual void OnPostRender() {}
};

} // namespace engine::render
