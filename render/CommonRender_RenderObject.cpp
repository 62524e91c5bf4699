#include "render/CommonRender_RenderObject.h"

#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_RenderObject::OnEnable() {
    if (Camera* cam = FindCamera()) Common_RenderFeature::AddCamera_RenderObject(cam, filterSetting, renderEvent);
}

void CommonRender_RenderObject::OnDisable() { Common_RenderFeature::RemoveCamera_RenderObject(myCamera.get()); }

void CommonRender_RenderObject::OnCameraDestroyed(Camera* camera) {
    Common_RenderFeature::RemoveCamera_RenderObject(camera);
}

void CommonRender_RenderObject::SetPassNames(std::vector<std::string> names) {
    filterSetting.PassNames = std::move(names);
    Common_RenderFeature::AddCamera_RenderObject(myCamera.get(), filterSetting, renderEvent);
}
