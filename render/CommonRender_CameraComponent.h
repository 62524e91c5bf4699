// Base of the components that register something for the camera on their own object while enabled; a
// camera is added to the object when it has none. Main thread only.
//
// The camera is found once and then kept. When it is destroyed before the component (the camera component
// alone), the component takes back what it registered for it, as its disable step would, and lets go of
// it: it finds a camera again at its next enable. A component freed with its entry still registered (freed
// without its disable step) takes the entry back then, so no registry entry outlives its component.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "render/Common_RenderFeature.h"

class CommonRender_CameraComponent : public engine::Behaviour {
protected:
    // `registry`: where this kind of component puts its camera's entry.
    explicit CommonRender_CameraComponent(Common_RenderFeature::Registry registry) : registry_(registry) {}
    ~CommonRender_CameraComponent() override;
    void OnAttached() override;
    void OnDestroy() override;
    // The kept camera, else the one on the component's object, which is kept from then on; null while the
    // object has none.
    engine::render::Camera* FindCamera();
    // The kept camera is being destroyed (it still reads as whole): take back what was registered for it.
    virtual void OnCameraDestroyed(engine::render::Camera* camera) = 0;
    // What the component has in its registry: an entry it registered for `camera`, or none once it took
    // the entry back.
    void Registered(const engine::render::Camera* camera) {
        registeredFor_ = camera ? camera->GetInstanceID() : 0;
    }
    void TakenBack() { registeredFor_ = 0; }

    engine::Ref<engine::render::Camera> myCamera;

private:
    Common_RenderFeature::Registry registry_;
    int registeredFor_ = 0; // the instance id of the camera of its entry, 0 for none
    int destroyingHandler_ = 0;
};
