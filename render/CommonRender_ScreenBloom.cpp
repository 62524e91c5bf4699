#include "render/CommonRender_ScreenBloom.h"

#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_ScreenBloom::OnEnable() {
    if (Camera* cam = FindCamera()) Common_RenderFeature::AddCamera_ScreenBloom(cam, setting);
}

void CommonRender_ScreenBloom::OnDisable() { Common_RenderFeature::RemoveCamera_ScreenBloom(myCamera.get()); }

void CommonRender_ScreenBloom::OnCameraDestroyed(Camera* camera) {
    Common_RenderFeature::RemoveCamera_ScreenBloom(camera);
}
