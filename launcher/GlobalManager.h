// The persistent root object of the host: one component on an object made on first use that survives every
// scene load. It keeps named children across scene changes, holds the in-game log viewer, makes the camera
// manager, and performs the restart of the game that the game code asks for.
//
// Main thread only. The restart runs as a routine on the root object, so it survives the scene load it asks
// for. Missing object templates make the checks do nothing.
#pragma once

#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class GameObject;
}

namespace ZorvaHybrid {

class GlobalManager : public engine::Behaviour {
public:
    // The root component; made (object "GlobalManager", kept across loads) when none lives.
    static GlobalManager* Instance();

    // Makes `go` a child of the root object, so it survives scene loads.
    void AddDontDestroyGo(engine::GameObject* go);
    // The child of the root object with this name, or null.
    engine::GameObject* FindDontDestroyGo(const std::string& name);
    // Destroys that child at the end of the frame; nothing when there is none.
    void DestroyDontDestroyGo(const std::string& name);

    // Opens the in-game log viewer ("Reporter") once and switches the log on.
    void CheckReporter();
    // Makes the camera manager ("CameraManager") once; it survives scene loads on its own.
    void CheckCameraManager();

    // Starts the restart on the root object and returns at once.
    void RestartGame(const std::string& authKey, int64_t uid);

    // The in-game log viewer, a child of the root object; none until CheckReporter made it.
    engine::Ref<engine::GameObject> reporterGo;
    // The camera manager; none until CheckCameraManager made it.
    engine::Ref<engine::GameObject> cameraManager;

    // Forgets the root component (the object itself is left to the scene) and puts the engine's unload
    // back; for tests.
    static void ResetForTests();
    // The restart's last step, the engine's unload of every asset that nothing references; a test puts
    // its own in place to see when it comes (the engine's unload leaves nothing to look at).
    static inline std::function<std::shared_ptr<engine::AsyncOperation>()> unloadUnusedAssets =
        &engine::SceneManager::UnloadUnusedAssets;

private:
    engine::Routine _RestartGame(std::string authKey, int64_t uid);

    static inline engine::Ref<GlobalManager> _instance;
};

} // namespace ZorvaHybrid
