/*
 * Blurs the frame in place at reduced size; blurMat must not be null, and the pass's FrameCleanup
 * releases both temporaries.
 */
#include "render/ScreenBlur.h"

using namespace engine::render;

void ScreenBlur::Record(CommandBuffer& cmd, ScreenEffect_RenderPass& pass, int width, int height,
                        const std::shared_ptr<Material>& blurMat, float blurRadius, int downSample, int iteration) {
    blurMat->SetFloat("_BlurRadius", blurRadius);
    // The mask keeps the shift below the width of an int; downSample 2 turns 1920 x 1080 into 480
    // x 270.
    const int s = downSample & 31;
    const int w = width >> s, h = height >> s;
    cmd.GetTemporaryRT(pass.tempRT.name, w, h, 0, FilterMode::Point);
    cmd.GetTemporaryRT(pass.tempRT2.name, w, h, 0, FilterMode::Point);
    cmd.Blit(pass.rtSource, pass.tempRT);
    // Each round ends in tempRT, which the copy back reads, so 0 rounds only scale the frame down
    // and up.
    for (int i = 0; i < iteration; ++i) {
        cmd.Blit(pass.tempRT, pass.tempRT2, blurMat, 0);
        cmd.Blit(pass.tempRT2, pass.tempRT, blurMat, 1);
    }
    cmd.Blit(pass.tempRT, pass.rtSource);
}
