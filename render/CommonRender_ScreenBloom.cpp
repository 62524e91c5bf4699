/*
 * Ties bloom to the enabled state: enabling puts the shared setting into the feature's registry
 * under the camera, disabling erases it, and myCamera is kept between the two.
 */
#include "render/CommonRender_ScreenBloom.h"

#include "engine/core/GameObject.h"
#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_ScreenBloom::OnAttached() {
    if (!GetComponent<Camera>()) gameObject()->AddComponent<Camera>();
}

void CommonRender_ScreenBloom::OnEnable() {
    if (!myCamera) myCamera = GetComponent<Camera>();
    if (Camera* cam = myCamera.get()) Common_RenderFeature::AddCamera_ScreenBloom(cam, setting);
}

void CommonRender_ScreenBloom::OnDisable() { Common_RenderFeature::RemoveCamera_ScreenBloom(myCamera.get()); }
