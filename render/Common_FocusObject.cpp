/*
 * Sets up and undoes a two-camera focus effect: registration moves the focus object to the focus
 * layer and turns the second camera on, each frame blurs the first camera's picture, and removal
 * puts the layer back and turns the second camera off.
 */
#include "render/Common_FocusObject.h"

#include "engine/core/Errors.h"
#include "engine/render/LayerMask.h"
#include "engine/render/MaterialResources.h"
#include "engine/ui/Layers.h"
#include "host/platform/UICommon.h"
#include "render/ScreenBlur.h"

using namespace engine::render;

void Common_FocusObject::OnAddCamera() {
    engine::GameObject* go = focusGo.get();
    Camera* cam = focusCam.get();
    if (!go || !cam) return;
    const int focusLayer = LayerMask::NameToLayer("FocusSp");
    if (focusLayer < 0) throw engine::ArgumentException("The layer \"FocusSp\" is not in the layer table.", "layer");
    // Read before the next call overwrites it; OnRemoveCamera needs it to restore the object.
    layer = engine::Layers::Get(go);
    UICommon::SetGameObjectLayer(go, focusLayer);
    // A mask of one bit, so this camera draws the focus layer alone: layer 8 gives 256.
    cam->SetCullingMask(1 << (focusLayer & 31));
    cam->SetEnabled(true);
}

void Common_FocusObject::OnRemoveCamera() {
    engine::GameObject* go = focusGo.get();
    if (!go) return;
    UICommon::SetGameObjectLayer(go, layer);
    if (Camera* cam = focusCam.get()) cam->SetEnabled(false);
}

void Common_FocusObject::RenderAction(CommandBuffer& cmd, RenderingData& renderingData, ScreenEffect_RenderPass& pass) {
    if (IsMissing(blurMat)) blurMat = MaterialResources::Load(resourceFolder + "/mat_screenBlur.mat");
    if (IsMissing(blurMat)) return;
    const RenderTextureDescriptor& d = renderingData.cameraData.cameraTargetDescriptor;
    ScreenBlur::Record(cmd, pass, d.width, d.height, blurMat, blurRadius, downSample, iteration);
}
