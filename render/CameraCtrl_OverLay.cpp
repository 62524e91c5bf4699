/*
 * Switches an overlay camera together with its component and keeps it listed in the CameraManager
 * while enabled.
 */
#include "render/CameraCtrl_OverLay.h"

#include "engine/core/GameObject.h"
#include "render/CameraManager.h"

using engine::render::Camera;

void CameraCtrl_OverLay::OnAttached() {
    if (!GetComponent<Camera>()) gameObject()->AddComponent<Camera>();
}

void CameraCtrl_OverLay::Awake() {
    // Cached before the hooks need it: the manager takes the camera from GetCamera() and ignores a
    // component that has none.
    overLayCamera = GetComponent<Camera>();
    if (Camera* cam = overLayCamera.get()) {
        cam->SetRenderType(engine::render::CameraRenderType::Overlay);
        cam->SetAllowMSAA(false);
    }
}

void CameraCtrl_OverLay::OnEnable() {
    if (Camera* cam = overLayCamera.get()) cam->SetEnabled(true);
    if (CameraManager* m = CameraManager::Instance()) m->AddOverLayCamera(this);
}

void CameraCtrl_OverLay::OnDisable() {
    if (Camera* cam = overLayCamera.get()) cam->SetEnabled(false);
    if (CameraManager* m = CameraManager::Instance()) m->RemoveOverLayCamera(this);
}
