// Base of the components that register something for the camera on their own object while enabled; a
// camera is added to the object when it has none. Main thread only.
//
// The camera is found once and then kept. When it is destroyed before the component (the camera component
// alone), the component takes back what it registered for it, as its disable step would, and lets go of
// it: it finds a camera again at its next enable.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"

class CommonRender_CameraComponent : public engine::Behaviour {
protected:
    void OnAttached() override;
    void OnDestroy() override;
    // The kept camera, else the one on the component's object, which is kept from then on; null while the
    // object has none.
    engine::render::Camera* FindCamera();
    // The kept camera is being destroyed (it still reads as whole): take back what was registered for it.
    virtual void OnCameraDestroyed(engine::render::Camera* camera) = 0;

    engine::Ref<engine::render::Camera> myCamera;

private:
    int destroyingHandler_ = 0;
};
