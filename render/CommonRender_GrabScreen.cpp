/*
 * Puts a grab pass on the object's own camera: attaching makes sure a camera exists, enabling
 * finds it and registers, and disabling takes the entry out of the shared feature.
 */
#include "render/CommonRender_GrabScreen.h"

#include "engine/core/GameObject.h"
#include "render/Common_RenderFeature.h"

using engine::render::Camera;

void CommonRender_GrabScreen::OnAttached() {
    if (!GetComponent<Camera>()) gameObject()->AddComponent<Camera>();
}

void CommonRender_GrabScreen::OnEnable() {
    if (!myCamera) myCamera = GetComponent<Camera>();
    if (Camera* cam = myCamera.get())
        Common_RenderFeature::AddCamera_GrabScreen(cam, grabPassEvent, isRenderObject ? &renderSetting : nullptr);
}

void CommonRender_GrabScreen::OnDisable() { Common_RenderFeature::RemoveCamera_GrabScreen(myCamera.get()); }
