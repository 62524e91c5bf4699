#include "render/Common_DepthOfField.h"

#include "engine/render/Shader.h"
#include "host/bridge/GlobalBridge.h"

using namespace engine::render;

engine::Transform* Common_DepthOfField::focusTransform() const {
    engine::GameObject* go = focusObject_.get();
    return go ? go->transform() : nullptr;
}

void Common_DepthOfField::SetFocusTransform(engine::Transform* t) { focusObject_ = t ? t->gameObject() : nullptr; }

void Common_DepthOfField::RenderAction(CommandBuffer& cmd, RenderingData& renderingData, ScreenEffect_RenderPass& pass) {
    // Each is asked for while it is missing, so a good one found earlier is never replaced; the blur
    // material is asked for too, not only the depth one: a blur pass with no material draws nothing useful.
    if (IsMissing(blurMat)) blurMat = GlobalBridge::ResManager_GetAsset<Material>("mat_screenBlur.mat");
    if (IsMissing(depthMat)) depthMat = GlobalBridge::ResManager_GetAsset<Material>("mat_depthField.mat");
    if (IsMissing(blurMat) || IsMissing(depthMat)) return;

    const engine::Transform* focus = focusTransform();
    const float far = focus ? engine::Vector3::Distance(transform()->position(), focus->position()) : focalDistance;
    Shader::SetGlobalFloat("_DepthFar", far);
    Shader::SetGlobalFloat("_DepthAperture", aperture);

    const RenderTextureDescriptor& d = renderingData.cameraData.cameraTargetDescriptor;
    cmd.GetTemporaryRT(pass.tempRT.name, d.width / 2, d.height / 2, 0, FilterMode::Point);
    cmd.GetTemporaryRT(pass.tempRT2.name, d.width / 2, d.height / 2, 0, FilterMode::Point);
    blurMat->SetFloat("_Offset", blurSize);
    cmd.Blit(pass.rtSource, pass.tempRT);
    cmd.Blit(pass.tempRT, pass.tempRT2, blurMat, 0);
    cmd.SetGlobalTexture("_BlurTex", pass.tempRT2);
    cmd.Blit(pass.tempRT, pass.rtSource, depthMat, -1);
}
