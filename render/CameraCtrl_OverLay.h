// Marks its object's camera as an overlay camera and registers it with the CameraManager while enabled.
//
// Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"

class CameraCtrl_OverLay : public engine::Behaviour {
public:
    engine::render::Camera* GetCamera() const { return overLayCamera.get(); }

protected:
    void OnAttached() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::render::Camera> overLayCamera;
};
