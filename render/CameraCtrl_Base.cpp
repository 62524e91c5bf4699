/*
 * Ties a camera's on/off state and its place in the base camera election to this component's
 * enabled state. Awake caches the camera, the enable and disable hooks switch it and tell the
 * CameraManager, and the manager writes the overlay stack back through SetCameraStack.
 */
#include "render/CameraCtrl_Base.h"

#include "engine/core/GameObject.h"
#include "render/CameraManager.h"

using engine::render::Camera;

void CameraCtrl_Base::OnAttached() {
    if (!GetComponent<Camera>()) gameObject()->AddComponent<Camera>();
}

void CameraCtrl_Base::Awake() {
    baseCamera = GetComponent<Camera>();
    if (Camera* cam = baseCamera.get()) {
        cam->SetRenderType(engine::render::CameraRenderType::Base);
        cam->SetAllowMSAA(false);
    }
}

void CameraCtrl_Base::OnEnable() {
    if (Camera* cam = baseCamera.get()) cam->SetEnabled(true);
    // Registering comes last because it runs an election that may switch this camera off again;
    // enabling the camera afterwards would undo that.
    if (openSetBaseCameraFunc)
        if (CameraManager* m = CameraManager::Instance()) m->AddBaseCameraCtrl(this);
}

void CameraCtrl_Base::OnDisable() {
    if (Camera* cam = baseCamera.get()) cam->SetEnabled(false);
    if (openSetBaseCameraFunc)
        if (CameraManager* m = CameraManager::Instance()) m->RemoveBaseCameraCtrl(this);
}

Camera::Stack* CameraCtrl_Base::GetCameraStack() const {
    Camera* cam = baseCamera.get();
    return cam ? cam->cameraStack().get() : nullptr;
}

void CameraCtrl_Base::SetCameraStack(const std::vector<Camera*>* cameraStack) {
    Camera::Stack* live = GetCameraStack();
    if (!cameraStack || !live) return;
    // Copy first: `cameraStack` may be the live list itself.
    std::vector<Camera*> copy = *cameraStack;
    // The list is changed in place, so holders of the shared stack, such as the manager's current
    // stack, see the new content.
    live->clear();
    live->insert(live->end(), copy.begin(), copy.end());
}

void CameraCtrl_Base::SetEnable(bool enabled) {
    if (enabled == this->enabled()) return;
    openSetBaseCameraFunc = false;
    SetEnabled(enabled);
    openSetBaseCameraFunc = true;
}
