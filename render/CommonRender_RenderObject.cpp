/*
 * Registers an objects entry for the component's camera on enable, hands over new pass names by
 * adding again, and withdraws the entry on disable or loss of the camera.
 */
#include "render/CommonRender_RenderObject.h"

#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_RenderObject::OnEnable() {
    Camera* cam = FindCamera();
    if (!cam) return;
    Common_RenderFeature::AddCamera_RenderObject(cam, filterSetting, renderEvent);
    Registered(cam);
}

void CommonRender_RenderObject::OnDisable() {
    Common_RenderFeature::RemoveCamera_RenderObject(myCamera.get());
    TakenBack();
}

void CommonRender_RenderObject::OnCameraDestroyed(Camera* camera) {
    Common_RenderFeature::RemoveCamera_RenderObject(camera);
    TakenBack();
}

void CommonRender_RenderObject::SetPassNames(std::vector<std::string> names) {
    filterSetting.PassNames = std::move(names);
    Camera* cam = myCamera.get();
    // Without a kept camera the names just stay in filterSetting, which the next OnEnable passes
    // on.
    if (!cam) return;
    Common_RenderFeature::AddCamera_RenderObject(cam, filterSetting, renderEvent);
    Registered(cam);
}
