// Scenes by name: builders registered in code, loaded one after another in the order asked, a frame step
// at a time.
#pragma once

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Scene;

enum class LoadSceneMode { Single, Additive };

// Main thread only. Loads run one at a time in the order they were asked for: a load waits for every load
// asked before it, even one held at 0.9. An asynchronous load goes 0 -> 0.9 over a few frames, holds at 0.9
// while activation is not allowed, then on a later frame (single mode) destroys every object of the old
// scenes that is not kept across loads, builds the new scene (its builder makes its objects) and completes.
class SceneManager {
public:
    using Builder = std::function<void()>;

    // Registers (or replaces) the scene `name`. A scene that waits for a bundle is registered when the
    // bundle is loaded.
    static void RegisterScene(const std::string& name, Builder builder);
    static void UnregisterScene(const std::string& name);
    static bool CanLoad(const std::string& name);

    // None (and an engine-log error) when no scene of that name can be loaded.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // A single-mode load that takes one frame: on the next frame when no load asked before it is pending,
    // else on the frame after the last of those has completed.
    static void LoadScene(const std::string& name);

    static Scene* GetActiveScene();
    // The scene that holds objects kept across loads.
    static Scene* DontDestroyOnLoadScene();
    static std::vector<Scene*> LoadedScenes();

    // Called with the scene's name after a scene has been built and made active.
    static int AddSceneLoadedListener(std::function<void(const std::string&)> listener);
    static void RemoveSceneLoadedListener(int id);

    // Asks every asset that nothing references to be unloaded; completes on the next frame.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();

private:
    friend class Player;
    friend class GameObject;
    static void Reset();
    static void Shutdown();
    static void Tick();
    static void Activate(const std::string& name, LoadSceneMode mode);
    static void DestroyScenes(const std::vector<Scene*>& scenes,
                              Object::TeardownHooks hooks = Object::TeardownHooks::All);
};

} // namespace engine
