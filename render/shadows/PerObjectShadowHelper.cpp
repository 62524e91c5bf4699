/*
 * Finds one helper for the whole process and shows the slices of its manager as text labels or
 * gizmos. Awake does not fill the cache; the first successful call to Instance does. The two
 * drawing methods do nothing until a slice manager has been set, and they read its current slices
 * on each call.
 */
#include "render/shadows/PerObjectShadowHelper.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/GUILayout.h"
#include "engine/render/Pipeline.h"

#include <string>

using engine::render::GUILayout;

engine::Ref<PerObjectShadowHelper> PerObjectShadowHelper::instance;

PerObjectShadowHelper* PerObjectShadowHelper::Instance() {
    if (PerObjectShadowHelper* cached = instance.get()) return cached;
    // A miss is not cached, so while no helper exists each call walks the loaded scenes again. The
    // first match in scene and root order wins.
    for (engine::Scene* scene : engine::SceneManager::LoadedScenes())
        for (engine::GameObject* root : scene->GetRootGameObjects())
            if (auto* found = root->GetComponentInChildren<PerObjectShadowHelper>()) {
                instance = found;
                return found;
            }
    return nullptr;
}

void PerObjectShadowHelper::Awake() {
    const auto& asset = engine::render::Pipeline::activeAsset();
    if (!asset) {
        // As a failed look-up in the platform's creation hook: the rest of it, keeping the object, is
        // skipped.
        engine::Debug::LogError("PerObjectShadowHelper: no render-pipeline asset is active.", this);
        return;
    }
    // The loop runs on after a match, so the last prepare feature in the list is the one kept. The
    // weak pointer does not keep that feature alive.
    for (const auto& feature : asset->rendererFeatures())
        if (auto prepare = std::dynamic_pointer_cast<PerObjectShadowPrepareFeature>(feature))
            modifyFeature = prepare;
    DontDestroyOnLoad(gameObject());
}

namespace {
std::string SizeText(engine::Vector2Int size) {
    return "(" + std::to_string(size.x) + ", " + std::to_string(size.y) + ")";
}
} // namespace

void PerObjectShadowHelper::OnGUI() {
    if (!onScreenStatistics || !sliceManager_) return;
    GUILayout::Label("-- Per Object Shadow ---");
    GUILayout::Label("AtlasRes: " + SizeText(sliceManager_->ShadowMapAtlasResolution()));
    GUILayout::Label("ObjectCount: " + std::to_string(sliceManager_->ValidSliceCount()));
    for (const SliceData& slice : sliceManager_->SliceDataList()) {
        // Slices that are not to be rendered get no line, just as PerObjectShadowPass draws
        // nothing for them.
        if (!slice.ShouldRender()) continue;
        std::string line = " - ";
        // A listed object may have been destroyed since it was registered, in which case its
        // reference gives null and its name is left out.
        for (const auto& member : slice.gameObjects)
            if (const engine::GameObject* go = member.get()) line += go->Name() + " ";
        GUILayout::Label(line + ", res: " + SizeText(slice.sliceDataPerFrame.sliceResolution));
    }
    GUILayout::Label("");
}

void PerObjectShadowHelper::OnDrawGizmos() {
    if (!sliceManager_) return;
    if (drawBounds) sliceManager_->DrawBoundsGizmos();
    if (drawFrustumMesh) sliceManager_->DrawFrustumCubeGizmos();
}
