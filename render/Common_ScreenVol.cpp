/*
 * Sends each frame through volMat by way of the shared recorder, after transparents unless
 * passEvent is changed before enabling.
 */
#include "render/Common_ScreenVol.h"

#include "render/MaterialPassEffect.h"

using namespace engine::render;

Common_ScreenVol::Common_ScreenVol() { passEvent = RenderPassEvent::AfterRenderingTransparents; }

void Common_ScreenVol::RenderAction(CommandBuffer& cmd, RenderingData& renderingData, ScreenEffect_RenderPass& pass) {
    MaterialPassEffect::Record(cmd, renderingData, pass, volMat);
}
