// Asset bundles: files that name the scenes they hold; loading one makes its scenes loadable.
//
// Stand-in bundle format, at the bundle's offset in its file: the line "ZRVBUNDLE1", then one line of JSON
// {"name": "<bundle name>", "scenes": ["<scene>", ...]}, then any payload. Loading a bundle registers each
// of its scenes with SceneManager, built by the builder that code registered for that scene name
// (RegisterSceneBuilder; a scene without one is loadable and empty); unloading the bundle unregisters them.
// The objects that building one of its scenes made count as the objects loaded from the bundle.
// Two bundles of the same name cannot be loaded at once. Main thread only; the file read of an
// asynchronous load runs on the pool.
#pragma once

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AssetBundle;
class GameObject;

// The request of an asynchronous bundle load: done once the bundle is loaded or the load has failed.
class AssetBundleCreateRequest : public AsyncOperation {
public:
    // The bundle; null while loading and after a failed load.
    std::shared_ptr<AssetBundle> assetBundle() const { return bundle_; }
    void SetAssetBundle(std::shared_ptr<AssetBundle> b) { bundle_ = std::move(b); }

private:
    std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
public:
    // Loads the bundle at `offset` in the file; null (and an engine-log error) when it cannot be read or
    // parsed, or when a bundle of the same name is loaded.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, uint32_t crc = 0,
                                                     uint64_t offset = 0);
    // Reads the file on the pool and completes on a later frame of the current Player (at once without one).
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint32_t crc = 0,
                                                                        uint64_t offset = 0);
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

    // The builder for a scene that a bundle may hold; registered with SceneManager when such a bundle loads.
    static void RegisterSceneBuilder(const std::string& sceneName, SceneManager::Builder builder);
    static void UnregisterSceneBuilder(const std::string& sceneName);

    // The text of a bundle file holding the named scenes (for tests and the build tools).
    static std::string MakeBundleText(const std::string& name, const std::vector<std::string>& scenes,
                                      const std::string& payload = {});

    const std::string& name() const { return name_; }
    bool isStreamedSceneAssetBundle() const { return !scenes_.empty(); }
    const std::vector<std::string>& GetAllScenePaths() const { return scenes_; }
    bool loaded() const { return loaded_; }

    // Unloads the bundle: its scenes can no longer be loaded. With unloadAllLoadedObjects the objects
    // loaded from it (those of its scenes already built) are destroyed too (Object::Destroy); without, they
    // stay. A second call does nothing.
    void Unload(bool unloadAllLoadedObjects);
    // Unloads on the next frame of the current Player (at once without one).
    std::shared_ptr<AsyncOperation> UnloadAsync(bool unloadAllLoadedObjects);

    // Made by the loads (always owned by a shared pointer).
    AssetBundle(std::string name, std::vector<std::string> scenes);

    // Unloads every bundle, keeping what was loaded from it, and drops every scene builder.
    static void ResetForTests();

private:
    // A loaded bundle, or null (and the engine-log error) for a failed read or a name already loaded.
    static std::shared_ptr<AssetBundle> Register(const std::string& path, const std::string& name,
                                                 std::vector<std::string> scenes, const std::string& error);
    static Routine FinishLoad(std::shared_ptr<void> pending, std::shared_ptr<AssetBundleCreateRequest> request,
                              std::string path);
    std::string name_;
    std::vector<std::string> scenes_;
    std::vector<Ref<GameObject>> loadedObjects_;
    bool loaded_ = false;
};

} // namespace engine
