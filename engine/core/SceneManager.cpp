#include "engine/core/SceneManager.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace engine {
namespace {
struct PendingLoad {
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> op;
    // Set by LoadScene: Tick then skips the progress steps and activates the entry as soon as it
    // reaches the front.
    bool immediate;
    // Ticks spent at the front of the queue; waiting behind another load does not count.
    int frames = 0;
};

struct State {
    std::map<std::string, SceneManager::Builder> registry;
    std::vector<std::shared_ptr<Scene>> loaded; // the kept-objects scene is not among them
    std::shared_ptr<Scene> keep;
    Scene* active = nullptr;
    std::deque<PendingLoad> pending;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> listeners;
    // Shutdown leaves this counter alone, so an id handed out before a reset does not match a
    // listener added after it.
    int nextListener = 1;
    std::vector<std::shared_ptr<AsyncOperation>> unloads;
};

State& S() {
    static State s;
    return s;
}

} // namespace

// Unloaded scenes go in one teardown, so that objects in them that refer to each other see each other whole
// in their disable and destroy hooks.
void SceneManager::DestroyScenes(const std::vector<Scene*>& scenes, Object::TeardownHooks hooks) {
    std::vector<Object*> roots;
    for (Scene* sc : scenes)
        if (sc)
            for (GameObject* r : sc->GetRootGameObjects()) roots.push_back(r);
    Object::Teardown(roots, hooks);
}

void SceneManager::Reset() {
    Shutdown();
    auto& s = S();
    s.keep = std::make_shared<Scene>("DontDestroyOnLoad");
    s.loaded.push_back(std::make_shared<Scene>(""));
    s.active = s.loaded.back().get();
}

void SceneManager::Shutdown() {
    auto& s = S();
    // Objects that hooks make while the others go are destroyed in a next round, so that each gets its
    // hooks before it is freed; hooks that keep making objects are cut off after a few rounds. What the cut
    // takes still gets its OnDisable, so that nothing it registered outlives it, but no OnDestroy; with no
    // active scene left, those hooks can make nothing more.
    constexpr int kRounds = 8;
    for (int round = 0;; ++round) {
        std::vector<Scene*> all = LoadedScenes();
        size_t left = 0;
        for (Scene* sc : all) left += sc->GetRootGameObjects().size();
        if (left == 0) break;
        if (round == kRounds) {
            Debug::LogError("Objects are still being made while the player shuts down: " +
                            std::to_string(left) + " destroyed without their destroy hooks.");
            s.active = nullptr;
            DestroyScenes(all, Object::TeardownHooks::DisableOnly);
            break;
        }
        DestroyScenes(all);
    }
    s.loaded.clear();
    s.keep.reset();
    s.active = nullptr;
    s.pending.clear();
    s.registry.clear();
    s.listeners.clear();
    s.unloads.clear();
}

void SceneManager::RegisterScene(const std::string& name, Builder builder) { S().registry[name] = std::move(builder); }

void SceneManager::UnregisterScene(const std::string& name) { S().registry.erase(name); }

bool SceneManager::CanLoad(const std::string& name) { return S().registry.count(name) != 0; }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    if (!CanLoad(name)) {
        Debug::LogError("Scene '" + name +
                        "' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    S().pending.push_back({name, mode, op, false});
    return op;
}

void SceneManager::LoadScene(const std::string& name) {
    if (!CanLoad(name)) {
        LoadSceneAsync(name); // logs the error
        return;
    }
    S().pending.push_back({name, LoadSceneMode::Single, std::make_shared<AsyncOperation>(), true});
}

Scene* SceneManager::GetActiveScene() { return S().active; }
Scene* SceneManager::DontDestroyOnLoadScene() { return S().keep.get(); }

std::vector<Scene*> SceneManager::LoadedScenes() {
    std::vector<Scene*> out;
    for (auto& sc : S().loaded) out.push_back(sc.get());
    if (S().keep) out.push_back(S().keep.get());
    return out;
}

int SceneManager::AddSceneLoadedListener(std::function<void(const std::string&)> listener) {
    int id = S().nextListener++;
    S().listeners.emplace_back(id, std::move(listener));
    return id;
}

void SceneManager::RemoveSceneLoadedListener(int id) {
    auto& l = S().listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [id](auto& p) { return p.first == id; }), l.end());
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadUnusedAssets() {
    auto op = std::make_shared<AsyncOperation>();
    S().unloads.push_back(op);
    return op;
}

void SceneManager::Tick() {
    auto& s = S();
    // The list is moved out first, so an operation queued while these complete waits for the next
    // Tick.
    auto unloads = std::move(s.unloads);
    s.unloads.clear();
    for (auto& op : unloads) op->Complete();

    if (s.pending.empty()) return;
    // Only the front entry advances, so a load held back by allowSceneActivation also holds up
    // those queued behind it.
    PendingLoad& load = s.pending.front();
    if (!load.immediate) {
        ++load.frames;
        // Progress reads 0.3, 0.6 and 0.9 on the first three ticks, and the fourth is the earliest
        // that can activate.
        load.op->SetProgress(std::min(0.9f, 0.3f * static_cast<float>(load.frames)));
        if (load.op->progress() < 0.9f || !load.op->allowSceneActivation()) return;
        if (load.frames < 4) return; // activation comes a frame after 0.9 is reached
    }
    // Taken off the queue before activation, so a load requested by a builder, a listener or a
    // destroy hook finds a consistent queue and runs on a later Tick.
    PendingLoad done = std::move(load);
    s.pending.pop_front();
    Activate(done.name, done.mode);
    done.op->Complete();
}

void SceneManager::Activate(const std::string& name, LoadSceneMode mode) {
    auto& s = S();
    auto it = s.registry.find(name);
    Builder builder = it != s.registry.end() ? it->second : Builder{};
    std::vector<std::shared_ptr<Scene>> old;
    if (mode == LoadSceneMode::Single) old = std::exchange(s.loaded, {});
    s.loaded.push_back(std::make_shared<Scene>(name));
    Scene* scene = s.loaded.back().get();
    Scene* previous = s.active;
    // Objects made from here on, by the builder or by the old scenes' hooks as they go, join the new scene.
    s.active = scene;
    if (mode == LoadSceneMode::Single) {
        std::vector<Scene*> going;
        for (auto& sc : old) going.push_back(sc.get());
        DestroyScenes(going);
        for (auto& sc : old) sc->loaded_ = false;
    }
    if (builder) CallGameCode(builder);
    if (mode == LoadSceneMode::Additive && previous) s.active = previous;
    auto listeners = s.listeners;
    for (auto& l : listeners) CallGameCode([&] { l.second(name); });
}

} // namespace engine
