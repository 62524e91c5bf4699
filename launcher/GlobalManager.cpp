/*
 * Keeps one manager object alive across scene loads and uses it as the parent for other lasting
 * objects and as the runner of the restart routine. Instance creates the manager on demand; the
 * Check methods create their helper objects once and do nothing while those live. A restart tears
 * down in steps spread over several frames, and their order matters.
 */
#include "launcher/GlobalManager.h"

#include "base/BaseDefine.h"
#include "base/Logger.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/io/Resources.h"
#include "host/bridge/GlobalBridge.h"

namespace ZorvaHybrid {

GlobalManager* GlobalManager::Instance() {
    // The reference reads as null once the object is destroyed, so the next call makes a new
    // manager.
    if (auto* live = _instance.get()) return live;
    auto* go = engine::GameObject::Create("GlobalManager");
    auto* gm = go->AddComponent<GlobalManager>();
    _instance = engine::Ref<GlobalManager>(gm);
    engine::Object::DontDestroyOnLoad(go);
    return gm;
}

void GlobalManager::ResetForTests() {
    _instance.reset();
    unloadUnusedAssets = &engine::SceneManager::UnloadUnusedAssets;
}

void GlobalManager::AddDontDestroyGo(engine::GameObject* go) {
    if (!go) return;
    // A child of the persistent manager survives scene loads with it; the world position is kept
    // so that the object does not move.
    go->transform()->SetParent(gameObject()->transform(), /*worldPositionStays=*/true);
}

engine::GameObject* GlobalManager::FindDontDestroyGo(const std::string& name) {
    auto* child = gameObject()->transform()->Find(name);
    return child ? child->gameObject() : nullptr;
}

void GlobalManager::DestroyDontDestroyGo(const std::string& name) {
    if (auto* go = FindDontDestroyGo(name)) engine::Object::Destroy(go);
}

void GlobalManager::CheckReporter() {
    if (reporterGo) return;
    auto tpl = engine::Resources::LoadTemplate("Reporter");
    // Without the template nothing is recorded, so a later call tries again and debug logging is
    // not turned on here.
    if (!tpl) return;
    auto* go = tpl->Instantiate();
    reporterGo = engine::Ref<engine::GameObject>(go);
    go->transform()->SetParent(gameObject()->transform());
    Logger::SetDebug(true);
}

void GlobalManager::CheckCameraManager() {
    if (cameraManager) return;
    auto tpl = engine::Resources::LoadTemplate("CameraManager");
    if (!tpl) return;
    auto* go = tpl->Instantiate();
    cameraManager = engine::Ref<engine::GameObject>(go);
    // This object is not parented to the manager, so it needs its own mark to survive a scene
    // load.
    engine::Object::DontDestroyOnLoad(go);
}

void GlobalManager::RestartGame(const std::string& authKey, int64_t uid) {
    StartCoroutine(_RestartGame(authKey, uid));
}

// The key is taken by value because the routine outlives the caller's string across its
// suspensions.
engine::Routine GlobalManager::_RestartGame(std::string authKey, int64_t uid) {
    // Destroyed at once, not at the end of the frame, so the three are gone before the routine
    // first suspends. A missing one is skipped.
    for (const char* name : {"Network", "Main", "Game"})
        if (auto* go = FindDontDestroyGo(name)) engine::Object::DestroyImmediate(go);
    co_await engine::NextFrame();

    BaseDefine::SaveAuthKey(authKey, uid);

    auto load = engine::SceneManager::LoadSceneAsync("InitialSceneHybrid", engine::LoadSceneMode::Single);
    // Without a load operation there is nothing to wait for, and the cleanup below still runs.
    if (load) co_await load;

    // The scripting state and the caches are dropped only after the wait for the scene load.
    GlobalBridge::LuaManager_DestroyLuaState();
    GlobalBridge::ResManager_ClearAllCachedAsset();
    GlobalBridge::BundleManager_Clear(true);

    // Runs last, so that assets released by the clearing above can count as unused.
    co_await unloadUnusedAssets();
}

} // namespace ZorvaHybrid
