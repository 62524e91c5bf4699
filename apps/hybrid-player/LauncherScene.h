// The launcher scene "InitialSceneHybrid" as the player builds it, and the object templates the package
// resources hold.
#pragma once

#include "engine/core/Object.h"

namespace engine {
class Image;
class Text;
class GameObject;
} // namespace engine
namespace ZorvaHybrid {
class HybridStart;
class HybridUI_MessageBox;
} // namespace ZorvaHybrid

// The parts of the current launcher screen that the view draws; none once the scene is gone.
struct LauncherScreen {
    engine::Ref<engine::Text> progressText;
    engine::Ref<engine::Image> progressBar;
    engine::Ref<engine::Text> userId;
    engine::Ref<ZorvaHybrid::HybridUI_MessageBox> messageBox;
};

class LauncherScene {
public:
    static constexpr const char* Name = "InitialSceneHybrid";

    // Registers the scene "InitialSceneHybrid" and the templates "CameraManager", "EventSystem" and
    // "Reporter". Call after the Player is made (it clears the scene registry).
    static void Register();
    // The screen of the launcher scene built last.
    static const LauncherScreen& Screen();
};
