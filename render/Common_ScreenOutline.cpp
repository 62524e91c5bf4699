/*
 * Starts the effect after transparents instead of the base class's after opaques, and passes each
 * frame with outlineMat to the shared recorder.
 */
#include "render/Common_ScreenOutline.h"

#include "render/MaterialPassEffect.h"

using namespace engine::render;

Common_ScreenOutline::Common_ScreenOutline() { passEvent = RenderPassEvent::AfterRenderingTransparents; }

void Common_ScreenOutline::RenderAction(CommandBuffer& cmd, RenderingData& renderingData, ScreenEffect_RenderPass& pass) {
    MaterialPassEffect::Record(cmd, renderingData, pass, outlineMat);
}
