#include "render/CommonRender_GrabScreen.h"

#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_GrabScreen::OnEnable() {
    if (Camera* cam = FindCamera())
        Common_RenderFeature::AddCamera_GrabScreen(cam, grabPassEvent, isRenderObject ? &renderSetting : nullptr);
}

void CommonRender_GrabScreen::OnDisable() { Common_RenderFeature::RemoveCamera_GrabScreen(myCamera.get()); }

void CommonRender_GrabScreen::OnCameraDestroyed(Camera* camera) {
    Common_RenderFeature::RemoveCamera_GrabScreen(camera);
}
