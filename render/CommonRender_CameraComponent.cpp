#include "render/CommonRender_CameraComponent.h"

#include "engine/core/GameObject.h"

using engine::render::Camera;

void CommonRender_CameraComponent::OnAttached() {
    if (!GetComponent<Camera>()) gameObject()->AddComponent<Camera>();
}

Camera* CommonRender_CameraComponent::FindCamera() {
    if (Camera* kept = myCamera.get()) return kept;
    Camera* cam = GetComponent<Camera>();
    if (!cam) return nullptr;
    myCamera = cam;
    engine::Ref<CommonRender_CameraComponent> self(this);
    destroyingHandler_ = cam->destroying().Add([self](Camera* going) {
        // The camera reads as none once its teardown is over, so the component lets go of it by itself.
        if (CommonRender_CameraComponent* me = self.get()) me->OnCameraDestroyed(going);
    });
    return cam;
}

CommonRender_CameraComponent::~CommonRender_CameraComponent() {
    if (registeredFor_ != 0) Common_RenderFeature::RemoveCamera(registry_, registeredFor_);
    // The camera reads as none here once it is being freed too.
    if (Camera* cam = myCamera.get()) cam->destroying().Remove(destroyingHandler_);
}

void CommonRender_CameraComponent::OnDestroy() {
    if (Camera* cam = myCamera.get()) cam->destroying().Remove(destroyingHandler_);
}
