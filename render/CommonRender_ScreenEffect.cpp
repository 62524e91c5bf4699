#include "render/CommonRender_ScreenEffect.h"

#include "render/Common_RenderFeature.h"

using namespace engine::render;

void CommonRender_ScreenEffect::OnEnable() {
    Camera* cam = FindCamera();
    if (!cam) return;
    // A handle, so that an entry outliving its component draws nothing instead of calling a dead object.
    engine::Ref<CommonRender_ScreenEffect> self(this);
    Common_RenderFeature::AddCamera_ScreenEffect(
        cam, passEvent, [self](CommandBuffer& cmd, RenderingData& data, ScreenEffect_RenderPass& pass) {
            // The pass stage that runs it holds what it destroys, this effect too, until it returns.
            if (CommonRender_ScreenEffect* effect = self.get()) effect->RenderAction(cmd, data, pass);
        });
    Registered(cam);
    OnAddCamera();
}

void CommonRender_ScreenEffect::OnDisable() {
    Camera* cam = myCamera.get();
    if (!cam) return;
    Common_RenderFeature::RemoveCamera_ScreenEffect(cam);
    TakenBack();
    OnRemoveCamera();
}

void CommonRender_ScreenEffect::OnCameraDestroyed(Camera* camera) {
    if (!isActiveAndEnabled()) return; // its disable step has run
    Common_RenderFeature::RemoveCamera_ScreenEffect(camera);
    TakenBack();
    OnRemoveCamera();
}
