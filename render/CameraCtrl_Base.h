// Marks its object's camera as a base camera and registers it with the CameraManager while enabled.
//
// Requires a camera on its object (one is added when missing). Main thread only. While
// `openSetBaseCameraFunc` is false, enabling and disabling switch the camera but do not register.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"

#include <vector>

class CameraCtrl_Base : public engine::Behaviour {
public:
    // The value by which base cameras are elected; independent of the camera's own depth.
    int depth = 0;
    bool openSetBaseCameraFunc = true;

    engine::render::Camera* GetCamera() const { return baseCamera.get(); }
    // The camera's live stack, or null when the component has no camera.
    engine::render::Camera::Stack* GetCameraStack() const;
    // Empties the live stack in place and appends the given cameras in order; a null list is ignored.
    void SetCameraStack(const std::vector<engine::render::Camera*>* cameraStack);
    // Switches the component (and so its camera) without registering or unregistering it.
    void SetEnable(bool enabled);

protected:
    void OnAttached() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CameraManager;

    engine::Ref<engine::render::Camera> baseCamera;
};
