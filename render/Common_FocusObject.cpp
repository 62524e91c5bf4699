#include "render/Common_FocusObject.h"

#include "engine/core/Errors.h"
#include "engine/render/LayerMask.h"
#include "engine/render/MaterialResources.h"
#include "engine/ui/Layers.h"
#include "render/ScreenBlur.h"

using namespace engine::render;

namespace {
// The layer of an object tree, as the dialog service sets it: a subtree whose root already has the layer
// is left as it is.
void SetGameObjectLayer(engine::GameObject* go, int layer) {
    if (engine::Layers::Get(go) == layer) return;
    engine::Layers::Set(go, layer);
    for (int i = 0; i < go->transform()->childCount(); ++i)
        SetGameObjectLayer(go->transform()->GetChild(i)->gameObject(), layer);
}
} // namespace

void Common_FocusObject::OnAddCamera() {
    engine::GameObject* go = focusGo.get();
    Camera* cam = focusCam.get();
    if (!go || !cam) return;
    const int focusLayer = LayerMask::NameToLayer("FocusSp");
    if (focusLayer < 0) throw engine::ArgumentException("The layer \"FocusSp\" is not in the layer table.", "layer");
    layer = engine::Layers::Get(go);
    SetGameObjectLayer(go, focusLayer);
    cam->SetCullingMask(1 << (focusLayer & 31));
    cam->SetEnabled(true);
}

void Common_FocusObject::OnRemoveCamera() {
    engine::GameObject* go = focusGo.get();
    if (!go) return;
    SetGameObjectLayer(go, layer);
    if (Camera* cam = focusCam.get()) cam->SetEnabled(false);
}

void Common_FocusObject::RenderAction(CommandBuffer& cmd, RenderingData& renderingData, ScreenEffect_RenderPass& pass) {
    if (!blurMat) blurMat = MaterialResources::Load(resourceFolder + "/mat_screenBlur.mat");
    if (!blurMat) return;
    const RenderTextureDescriptor& d = renderingData.cameraData.cameraTargetDescriptor;
    ScreenBlur::Record(cmd, pass, d.width, d.height, blurMat, blurRadius, downSample, iteration);
}
