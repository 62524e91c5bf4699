/*
 * Spreads the bright parts of the frame by shrinking them through a chain of targets and building
 * them up again. Configure sizes and requests the temporaries, Execute fills them, and
 * FrameCleanup releases them by the names built in the constructor. Within Execute, `last` carries
 * the result of one blit into the next, down through _blurBuffer1 and back up through
 * _blurBuffer2.
 */
#include "render/ScreenBloom_RenderPass.h"

#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"
#include "host/bridge/GlobalBridge.h"

#include <cmath>

using namespace engine::render;

std::shared_ptr<Material> ScreenBloom_RenderPass::Mat;

float ScreenBloom_RenderPass::Setting::GammaToLinear(float x) { return engine::Mathf::GammaToLinearSpace(x); }
float ScreenBloom_RenderPass::Setting::LinearToGamma(float x) { return engine::Mathf::LinearToGammaSpace(x); }

ScreenBloom_RenderPass::ScreenBloom_RenderPass() {
    for (int i = 0; i < 4; ++i) {
        _blurBuffer1[i].name = "Blur 1" + std::to_string(i);
        _blurBuffer2[i].name = "Blur 2" + std::to_string(i);
    }
}

void ScreenBloom_RenderPass::OnCameraSetup(CommandBuffer&, RenderingData&) { source = RenderTargetIdentifier::CameraTarget(); }

void ScreenBloom_RenderPass::Configure(CommandBuffer& cmd, const RenderTextureDescriptor& cameraTextureDescriptor) {
    if (Camera* cam = Camera::current()) {
        const engine::Rect r = cam->pixelRect();
        targetWidth = static_cast<int>(r.width);
        targetHeight = static_cast<int>(r.height);
    } else {
        targetWidth = cameraTextureDescriptor.width;
        targetHeight = cameraTextureDescriptor.height;
    }
    auto desc = [](int w, int h) { return RenderTextureDescriptor{w, h, RenderTextureFormat::Default, 0, 1}; };
    // Level 0 is already half size and fractions are cut off: a 1920 x 1080 target gives 960 x
    // 540, 480 x 270, 240 x 135 and 120 x 67.
    int w = targetWidth / 2, h = targetHeight / 2;
    for (int level = 0; level < 4; ++level) {
        if (level > 0) {
            w = static_cast<int>(static_cast<float>(w) * 0.5f);
            h = static_cast<int>(static_cast<float>(h) * 0.5f);
        }
        cmd.GetTemporaryRT(_blurBuffer1[level].name, desc(w, h), FilterMode::Point);
        cmd.GetTemporaryRT(_blurBuffer2[level].name, desc(w, h), FilterMode::Point);
    }
    cmd.GetTemporaryRT(prefiltered.name, desc(targetWidth, targetHeight), FilterMode::Point);
    ConfigureTarget(prefiltered);
}

void ScreenBloom_RenderPass::Execute(ScriptableRenderContext& context, RenderingData&) {
    if (IsMissing(Mat)) Mat = GlobalBridge::ResManager_GetAsset<Material>("mat_screenBloom.mat");
    if (IsMissing(Mat) || !setting) return; // tried again at the next execution
    const Setting& s = *setting;
    auto cmd = CommandBufferPool::Get(k_RenderTag);

    // Only the fraction of logh is used, because the number of levels is fixed. With height 1080
    // and radius 2.5, logh is about 4.58 and _SampleScale about 1.08.
    const float logh = static_cast<float>(std::log2(static_cast<double>(targetHeight))) + s._radius - 8;
    const float t = s.thresholdGamma();
    Mat->SetFloat("_Threshold", t);
    // The small constant keeps 0.25f / knee finite when the threshold or the soft knee is 0.
    // Threshold 0.8 and soft knee 0.5 give a knee of about 0.4 and a curve of about (0.4, 0.8,
    // 0.625).
    const float knee = t * s._softKnee + 0.00001f;
    Mat->SetVector("_Curve", {t - knee, 2 * knee, 0.25f / knee, 0});
    Mat->SetFloat("_PrefilterOffs", !s._highQuality && s._antiFlicker ? -0.5f : 0.0f);
    Mat->SetFloat("_SampleScale", 0.5f + logh - std::trunc(logh));
    Mat->SetFloat("_Intensity", s.intensity());

    cmd->Blit(source, prefiltered, Mat, s._antiFlicker ? 1 : 0);
    RenderTargetIdentifier last = prefiltered;
    for (int level = 0; level < 4; ++level) {
        const int pass = level == 0 ? (s._antiFlicker ? 3 : 2) : 4;
        cmd->Blit(last, _blurBuffer1[level], Mat, pass);
        last = _blurBuffer1[level];
    }
    // Starts from _blurBuffer1[3] and writes to _blurBuffer2[2], [1] and [0], so the downsampled
    // levels stay intact to be read as _BaseTex.
    for (int level = 2; level >= 0; --level) {
        cmd->SetGlobalTexture("_BaseTex", _blurBuffer1[level]);
        cmd->Blit(last, _blurBuffer2[level], Mat, s._highQuality ? 6 : 5);
        last = _blurBuffer2[level];
    }
    // The prefiltered image is no longer needed, so its full-size target is reused for a copy of
    // the frame. The combine writes to source and so must read the frame from elsewhere.
    cmd->Blit(source, prefiltered);
    cmd->SetGlobalTexture("_BaseTex", prefiltered);
    cmd->Blit(last, source, Mat, s._highQuality ? 8 : 7);

    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}

void ScreenBloom_RenderPass::FrameCleanup(CommandBuffer& cmd) {
    cmd.ReleaseTemporaryRT(prefiltered.name);
    for (int level = 0; level < 4; ++level) {
        cmd.ReleaseTemporaryRT(_blurBuffer1[level].name);
        cmd.ReleaseTemporaryRT(_blurBuffer2[level].name);
    }
}
