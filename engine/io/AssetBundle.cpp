/*
 * Loading has two halves. Reading and checking a file's header touches no shared state, so it can
 * run on a pool thread; Register then adds the bundle to the process-wide list and hands its
 * scenes to SceneManager. The synchronous load runs both in a row, while the asynchronous one runs
 * the read as a task and leaves the second half to a routine of the current Player. When a scene
 * is later built, its root objects are recorded in the bundle, which lets Unload destroy them.
 */
#include "engine/io/AssetBundle.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/tasks/Task.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

constexpr const char* kBundleMagic = "ZRVBUNDLE1";
// Caps the JSON line at 1 MiB, so a file without line breaks is given up on instead of being read
// whole into memory.
constexpr size_t kMaxHeader = 1024 * 1024;

struct Header {
    std::string name;
    std::vector<std::string> scenes;
};

// Builders are stored apart from the bundles, so one outlives an unload and serves again when a
// bundle with that scene is loaded anew. There is no lock here: code that runs on the pool must
// not touch this state.
struct State {
    std::vector<std::shared_ptr<AssetBundle>> loaded;
    std::map<std::string, SceneManager::Builder> builders;
};

State& S() {
    static State s;
    return s;
}

// Reads a line of at most `max` bytes; false at the end of the file or for a longer line.
bool ReadLine(std::istream& in, std::string& line, size_t max) {
    line.clear();
    char c;
    while (in.get(c)) {
        if (c == '\n') return true;
        // A line of exactly `max` bytes still passes: with 64, the 64 bytes are stored and the
        // next byte must be the line break.
        if (line.size() >= max) return false;
        line.push_back(c);
    }
    // Text that ends without a line break is refused, so a cut-off header is not taken for a whole
    // one.
    return false;
}

// The header of the bundle at `offset` in the file; on failure the reason is in `error`. Any thread.
Header ReadHeader(const std::string& path, uint64_t offset, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Unable to open archive file: " + path;
        return {};
    }
    in.seekg(static_cast<std::streamoff>(offset));
    std::string magic, json;
    // The limit of 64 bytes on the first line rejects a foreign file early. An offset beyond the
    // end of the file fails here at the latest, as there is nothing to read.
    if (!in || !ReadLine(in, magic, 64) || magic != kBundleMagic || !ReadLine(in, json, kMaxHeader)) {
        error = "Failed to read data for the AssetBundle '" + path + "'.";
        return {};
    }
    // With exceptions off, bad JSON gives a discarded value, which is not an object and fails the
    // check below. A missing "name" reads as null and fails too, but a missing "scenes" reads as
    // an empty list and passes.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    Header h;
    if (!doc.is_object() || !doc.value("name", nlohmann::json()).is_string() ||
        !doc.value("scenes", nlohmann::json::array()).is_array()) {
        error = "Failed to read data for the AssetBundle '" + path + "'.";
        return {};
    }
    h.name = doc["name"].get<std::string>();
    for (auto& s : doc.value("scenes", nlohmann::json::array())) {
        if (!s.is_string()) {
            error = "Failed to read data for the AssetBundle '" + path + "'.";
            return {};
        }
        h.scenes.push_back(s.get<std::string>());
    }
    if (h.name.empty()) {
        error = "Failed to read data for the AssetBundle '" + path + "'.";
        return {};
    }
    return h;
}

// The parameters are taken by value so that the coroutine itself keeps the bundle and the
// operation alive across the wait.
Routine FinishUnload(std::shared_ptr<AssetBundle> bundle, bool unloadAll, std::shared_ptr<AsyncOperation> op) {
    co_await NextFrame{};
    bundle->Unload(unloadAll);
    op->Complete();
}

} // namespace

AssetBundle::AssetBundle(std::string name, std::vector<std::string> scenes)
    : name_(std::move(name)), scenes_(std::move(scenes)) {}

std::shared_ptr<AssetBundle> AssetBundle::Register(const std::string& path, const std::string& name,
                                                   std::vector<std::string> scenes, const std::string& error) {
    // The reader passes its error on as text, so that logging and the null result are handled here
    // for both kinds of load.
    if (!error.empty()) {
        Debug::LogError(error);
        return nullptr;
    }
    // Bundles are compared by name, not by path: a second file whose header gives the same name is
    // refused as well.
    for (auto& b : S().loaded) {
        if (b->name() == name) {
            Debug::LogError("The AssetBundle '" + path +
                            "' can't be loaded because another AssetBundle with the same files is already loaded.");
            return nullptr;
        }
    }
    auto bundle = std::make_shared<AssetBundle>(name, std::move(scenes));
    bundle->loaded_ = true;
    S().loaded.push_back(bundle);
    // SceneManager holds on to these callbacks, so they capture the bundle weakly; a strong
    // pointer would keep it alive for as long as its scenes are registered.
    for (auto& scene : bundle->scenes_) {
        // The builder is looked up when the scene is built, so one registered after the load still counts.
        SceneManager::RegisterScene(scene, [scene, weak = std::weak_ptr<AssetBundle>(bundle)] {
            auto it = S().builders.find(scene);
            if (it != S().builders.end() && it->second) it->second();
            // The scene is new and active while it is built: its roots are what the builder made.
            if (auto b = weak.lock()) {
                // Drops references to objects that are gone, so the list does not keep growing
                // when scenes are built again and again.
                std::erase_if(b->loadedObjects_, [](const Ref<GameObject>& go) { return !go; });
                for (GameObject* go : SceneManager::GetActiveScene()->GetRootGameObjects())
                    b->loadedObjects_.emplace_back(go);
            }
        });
    }
    return bundle;
}

Routine AssetBundle::FinishLoad(std::shared_ptr<void> pending, std::shared_ptr<AssetBundleCreateRequest> request,
                                std::string path) {
    // The pointer arrives as void because Header is local to this file and the class declaration
    // cannot name it. The type in this cast must match the task made in LoadFromFileAsync exactly.
    auto task = std::static_pointer_cast<Task<std::pair<Header, std::string>>>(pending);
    // A named wait: GCC 12 destroys a temporary with a destructor in a co_await expression twice.
    WaitUntil read([task] { return task->IsCompleted(); });
    co_await read;
    auto& result = task->Result();
    if (result) request->SetAssetBundle(Register(path, result->first.name, result->first.scenes, result->second));
    else Debug::LogError("Failed to read data for the AssetBundle '" + path + "'.");
    // Completing comes after SetAssetBundle, so whoever sees the request done also finds its
    // bundle. It is reached on failure too, or waiters would hang.
    request->Complete();
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint32_t crc, uint64_t offset) {
    std::string error;
    auto header = ReadHeader(path, offset, error);
    return Register(path, header.name, header.scenes, error);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint32_t crc,
                                                                         uint64_t offset) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    Player* player = Player::Current();
    // Without a Player no routine can be run, so the load happens here and the request is returned
    // already done.
    if (!player) {
        request->SetAssetBundle(LoadFromFile(path, crc, offset));
        request->Complete();
        return request;
    }
    // The lambda copies the path and offset, since it may run after this call has returned. It
    // returns the error beside the header instead of logging it on the pool.
    auto task = std::make_shared<Task<std::pair<Header, std::string>>>(Task<std::pair<Header, std::string>>::Run(
        [path, offset] {
            std::string error;
            Header h = ReadHeader(path, offset, error);
            return std::make_pair(h, error);
        },
        /*io=*/true));
    // The file is read on the pool; the scenes are registered on the main thread, in FinishLoad.
    player->StartRoutine(FinishLoad(task, request, path));
    return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() { return S().loaded; }

void AssetBundle::RegisterSceneBuilder(const std::string& sceneName, SceneManager::Builder builder) {
    S().builders[sceneName] = std::move(builder);
}

void AssetBundle::UnregisterSceneBuilder(const std::string& sceneName) { S().builders.erase(sceneName); }

std::string AssetBundle::MakeBundleText(const std::string& name, const std::vector<std::string>& scenes,
                                        const std::string& payload) {
    // The JSON writer escapes line breaks inside names, so the header stays on one line as
    // ReadHeader needs. The final break is required even with an empty payload.
    return std::string(kBundleMagic) + "\n" + nlohmann::json{{"name", name}, {"scenes", scenes}}.dump() + "\n" +
           payload;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // This also covers a bundle that was unloaded directly while an UnloadAsync was still waiting
    // for its frame.
    if (!loaded_) return;
    loaded_ = false;
    auto& l = S().loaded;
    l.erase(std::remove_if(l.begin(), l.end(), [this](auto& b) { return b.get() == this; }), l.end());
    for (auto& scene : scenes_) SceneManager::UnregisterScene(scene);
    // The list is emptied even when the objects stay. After Unload(false) the bundle has forgotten
    // them, and a later Unload(true) returns early without destroying them.
    auto objects = std::move(loadedObjects_);
    loadedObjects_.clear();
    if (unloadAllLoadedObjects)
        for (auto& go : objects) Object::Destroy(go.get());
}

std::shared_ptr<AsyncOperation> AssetBundle::UnloadAsync(bool unloadAllLoadedObjects) {
    auto op = std::make_shared<AsyncOperation>();
    Player* player = Player::Current();
    if (!player) {
        Unload(unloadAllLoadedObjects);
        op->Complete();
        return op;
    }
    // Until the routine runs, the bundle stays in the list and its name stays taken.
    // shared_from_this needs a bundle owned by a shared pointer.
    player->StartRoutine(FinishUnload(shared_from_this(), unloadAllLoadedObjects, op));
    return op;
}

void AssetBundle::ResetForTests() {
    // Works on a copy, because each Unload erases from the shared list; the copy also keeps the
    // bundles alive during their own unload.
    auto loaded = S().loaded;
    for (auto& b : loaded) b->Unload(false);
    S().loaded.clear();
    S().builders.clear();
}

} // namespace engine
