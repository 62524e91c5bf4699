// Gives its camera an objects pass built from its filter while enabled.
// Requires a camera on its object (one is added when missing). Main thread only.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderObjectsPass.h"

#include <string>
#include <vector>

class CommonRender_RenderObject : public engine::Behaviour {
public:
    engine::render::FilterSettings filterSetting;
    engine::render::RenderPassEvent renderEvent = engine::render::RenderPassEvent::AfterRenderingOpaques;

    // Replaces the filter's shader pass names and registers again, enabled or not, once the component has
    // found its camera (at its first enable).
    void SetPassNames(std::vector<std::string> names);

protected:
    void OnAttached() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::render::Camera> myCamera;
};
