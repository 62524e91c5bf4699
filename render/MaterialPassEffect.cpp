/*
 * Copies the frame to a full-size temporary and draws it back through the material, because a blit
 * should not read the target it is writing.
 */
#include "render/MaterialPassEffect.h"

using namespace engine::render;

void MaterialPassEffect::Record(CommandBuffer& cmd, const RenderingData& renderingData, ScreenEffect_RenderPass& pass,
                                const std::shared_ptr<Material>& material) {
    if (!material) return;
    const RenderTextureDescriptor& d = renderingData.cameraData.cameraTargetDescriptor;
    cmd.GetTemporaryRT(pass.tempRT.name, d.width, d.height, 0, FilterMode::Point);
    cmd.Blit(pass.rtSource, pass.tempRT);
    cmd.Blit(pass.tempRT, pass.rtSource, material, -1);
}
