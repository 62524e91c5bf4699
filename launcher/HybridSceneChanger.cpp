/*
 * Runs the scene change as a coroutine on one persistent object, which is created on demand and
 * found again through a static reference. The object has to outlive the launcher scene that the
 * load replaces, so the routine itself destroys it when it is finished.
 */
#include "launcher/HybridSceneChanger.h"

#include "base/ResPathDefine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/io/AssetBundle.h"

#include <memory>

namespace ZorvaHybrid {
namespace {
constexpr const char* kInitialBundle = "hybrid_initial";
constexpr const char* kInitialScene = "InitialScene";
} // namespace

void HybridSceneChanger::Prepare() { Instance(); }

void HybridSceneChanger::StartEnterInitial() {
    auto* changer = Instance();
    changer->StartCoroutine(changer->EnterInitial());
}

HybridSceneChanger* HybridSceneChanger::Instance() {
    if (auto* live = _instance.get()) return live;
    auto* go = engine::GameObject::Create("HybridSceneChanger");
    engine::Object::DontDestroyOnLoad(go);
    auto* changer = go->AddComponent<HybridSceneChanger>();
    _instance = engine::Ref<HybridSceneChanger>(changer);
    return changer;
}

void HybridSceneChanger::ClearInstance() {
    if (auto* live = _instance.get()) engine::Object::Destroy(live->gameObject());
    _instance.reset();
}

engine::Routine HybridSceneChanger::EnterInitial() {
    std::shared_ptr<engine::AssetBundleCreateRequest> request;
    try {
        // A bundle request that throws or comes back null is not fatal: the scene load is still
        // tried without it.
        request = ResPathDefine::BundleToABRequest(kInitialBundle);
    } catch (...) {
        request.reset();
    }
    std::shared_ptr<engine::AssetBundle> bundle;
    if (request) {
        co_await request;
        bundle = request->assetBundle();
    }

    std::shared_ptr<engine::AsyncOperation> load;
    try {
        load = engine::SceneManager::LoadSceneAsync(kInitialScene, engine::LoadSceneMode::Single);
    } catch (...) {
        load.reset();
    }
    // Clearing the instance here lets a later start make a fresh changer.
    if (!load) {
        ClearInstance();
        co_return;
    }
    load->SetAllowSceneActivation(false);
    sceneLoad_ = load;

    while (!load->IsDone()) {
        // Readiness is judged by progress, not IsDone: at 0.45 the loop waits another frame, at
        // 0.9 it releases activation and waits for the load to finish.
        if (load->progress() < 0.9f) {
            co_await engine::NextFrame();
            continue;
        }
        load->SetAllowSceneActivation(true);
        co_await load;
    }

    // This comes after the scene switch, when the replaced scene no longer uses its assets.
    co_await engine::SceneManager::UnloadUnusedAssets();
    if (bundle) co_await bundle->UnloadAsync(/*unloadAllLoadedObjects=*/false);
    ClearInstance();
}

} // namespace ZorvaHybrid
