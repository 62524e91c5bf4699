#include "render/shadows/PerObjectShadowSliceManager.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/render/Tags.h"

#include <algorithm>

using engine::GameObject;

PerObjectShadowSliceManager::PerObjectShadowSliceManager(std::shared_ptr<PerObjectShadowSetting> setting)
    : Setting_(std::move(setting)) {
    if (!Setting_) throw engine::ArgumentNullException("setting");
    if (Setting_->maxRenderObjects < 0)
        throw engine::ArgumentOutOfRangeException("maxRenderObjects", "The slice count cannot be negative.");
    SliceDataList_.resize(static_cast<size_t>(Setting_->maxRenderObjects));
}

void PerObjectShadowSliceManager::Clear() {
    for (SliceData& slice : SliceDataList_)
        slice.InValidate();
}

void PerObjectShadowSliceManager::RegisterGameObjectsByTag(const std::string& tag, bool testIfUpperMost) {
    try {
        for (GameObject* go : engine::render::Tags::FindGameObjectsWithTag(tag))
            RegisterGameObject(go);
    } catch (const std::exception&) {
        // Registration runs inside the pipeline's per-camera calls, which must not fail because of it.
    }
}

namespace {
// Siblings (two roots count as siblings), or parent and child either way.
bool Related(GameObject* member, GameObject* go) {
    const engine::Transform* m = member->transform();
    const engine::Transform* g = go->transform();
    return m->parent() == g->parent() || m == g->parent() || m->parent() == g;
}
} // namespace

void PerObjectShadowSliceManager::RegisterGameObject(GameObject* go) {
    if (!go) throw engine::ArgumentNullException("go");
    for (const SliceData& slice : SliceDataList_)
        if (slice.Holds(go)) return;
    // One pass in list order: an invalid slice early in the list takes the object even when a later slice
    // holds a relative of it.
    for (SliceData& slice : SliceDataList_) {
        // Destroyed members no longer have a place in the hierarchy to compare.
        const bool related =
            std::any_of(slice.gameObjects.begin(), slice.gameObjects.end(), [go](const auto& ref) {
                GameObject* member = ref.get();
                return member && Related(member, go);
            });
        if (related || !slice.IsValid()) {
            slice.BindGameObject(go);
            return;
        }
    }
    engine::Debug::LogWarning("数量限制超了");
}

void PerObjectShadowSliceManager::UpdateGameObjects() {
    for (SliceData& slice : SliceDataList_) {
        const bool stale =
            std::any_of(slice.gameObjects.begin(), slice.gameObjects.end(), [](const auto& ref) {
                const GameObject* go = ref.get();
                return !go || !go->activeInHierarchy();
            });
        if (stale) slice.InValidate();
    }
}

void PerObjectShadowSliceManager::RemoveGameObject(GameObject* go) {
    if (!go) return;
    for (SliceData& slice : SliceDataList_) {
        if (!slice.Holds(go)) continue;
        std::erase_if(slice.gameObjects, [go](const auto& ref) { return ref == go; });
        if (const auto* renderer = go->GetComponent<engine::render::Renderer>())
            std::erase_if(slice.renderers, [renderer](const auto& ref) { return ref == renderer; });
        return;
    }
}

int PerObjectShadowSliceManager::ValidSliceCount() const {
    return static_cast<int>(std::count_if(SliceDataList_.begin(), SliceDataList_.end(),
                                          [](const SliceData& s) { return s.ShouldRender(); }));
}
