/*
 * Blurs the frame by handing the target's size and the public settings to the shared blur
 * recorder; the material is loaded on first use and kept for later frames.
 */
#include "render/Common_BlurScreen.h"

#include "engine/render/MaterialResources.h"
#include "render/ScreenBlur.h"

using namespace engine::render;

void Common_BlurScreen::RenderAction(CommandBuffer& cmd, RenderingData& renderingData, ScreenEffect_RenderPass& pass) {
    if (IsMissing(blurMat)) blurMat = MaterialResources::Load("mat_screenBlur.mat");
    if (IsMissing(blurMat)) return;
    const RenderTextureDescriptor& d = renderingData.cameraData.cameraTargetDescriptor;
    ScreenBlur::Record(cmd, pass, d.width, d.height, blurMat, blurRadius, downSample, iteration);
}
