/*
 * Puts a grab entry in the registry on enable and takes it back on disable or loss of the camera.
 */
#include "render/CommonRender_GrabScreen.h"

#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_GrabScreen::OnEnable() {
    Camera* cam = FindCamera();
    if (!cam) return;
    Common_RenderFeature::AddCamera_GrabScreen(cam, grabPassEvent, isRenderObject ? &renderSetting : nullptr);
    Registered(cam);
}

void CommonRender_GrabScreen::OnDisable() {
    Common_RenderFeature::RemoveCamera_GrabScreen(myCamera.get());
    // Tells the base destructor that no entry is left to remove.
    TakenBack();
}

void CommonRender_GrabScreen::OnCameraDestroyed(Camera* camera) {
    Common_RenderFeature::RemoveCamera_GrabScreen(camera);
    TakenBack();
}
