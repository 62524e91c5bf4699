// The change from the launcher to the game's initial scene: loads the bundle "hybrid_initial", loads its
// scene "InitialScene" with activation held until the load has reached 0.9, then unloads the unused assets
// and the bundle (keeping what was loaded from it) and removes itself.
//
// Main thread only. The one scene changer lives on its own object "HybridSceneChanger", kept across scene
// loads while the change runs; a later change makes a new one.
#pragma once

#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <memory>
#include <string>

namespace ZorvaHybrid {

class HybridSceneChanger : public engine::Behaviour {
public:
    // Makes the scene changer now, so that it exists before it is needed.
    static void Prepare();
    // Starts the scene change on the scene changer's object (made when there is none).
    static void StartEnterInitial();

private:
    friend class HybridSceneChangerTestAccess;
    static HybridSceneChanger* Instance();
    static void ClearInstance();
    engine::Routine EnterInitial();
    void Log(const std::string& text) {}

    static inline engine::Ref<HybridSceneChanger> _instance;
    // The scene load under way; none before it is asked for.
    std::shared_ptr<engine::AsyncOperation> sceneLoad_;
};

} // namespace ZorvaHybrid
