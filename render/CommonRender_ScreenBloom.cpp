#include "render/CommonRender_ScreenBloom.h"

#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_ScreenBloom::OnEnable() {
    Camera* cam = FindCamera();
    if (!cam) return;
    Common_RenderFeature::AddCamera_ScreenBloom(cam, setting);
    Registered(cam);
}

void CommonRender_ScreenBloom::OnDisable() {
    Common_RenderFeature::RemoveCamera_ScreenBloom(myCamera.get());
    TakenBack();
}

void CommonRender_ScreenBloom::OnCameraDestroyed(Camera* camera) {
    Common_RenderFeature::RemoveCamera_ScreenBloom(camera);
    TakenBack();
}
