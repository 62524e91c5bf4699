// The launcher component of the scene "InitialSceneHybrid": the entry of the system's own logic.
//
// One class whose operations live in several files, named for what they do:
//   HybridStart.cpp          creation, SDK start-up, lifecycle
//   HybridStart_Dialog.cpp   dialog, progress and the retry dialog
//   HybridStart_Sso.cpp      the SSO exchange and its reply
//   HybridStart_Local.cpp    the local check and repair
//   HybridStart_Update.cpp   the update from the CDN
//   HybridStart_Load.cpp     the load and the scene change
//   HybridStart_Startup.cpp  the first frame and the start-up routine
// Everything runs on the main thread; blocking work runs on pool tasks that the routines poll.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Text;
class Image;
class Transform;
} // namespace engine

namespace ZorvaHybrid {

class HybridManifest;

class HybridStart : public engine::Behaviour {
public:
    // ---- creation and lifecycle ----
    HybridStart();
    ~HybridStart() override;

    // ---- dialog, progress, retry dialog ----

    // ---- SSO exchange ----

    // ---- local check ----

    // ---- update ----

    // ---- load ----

    // ---- start-up ----

    // Scene-bound fields: set when the scene is built, never assigned by the launcher itself.
    engine::GameObject* ctn_MessageBox = nullptr;
    engine::Transform* canvas = nullptr;
    engine::Text* text_ProgressDesc = nullptr;
    engine::Image* img_Progress = nullptr;
    engine::Text* text_UserId = nullptr;

protected:
    void Awake() override;

private:
    // ---- per-instance state, in declaration order ----
    std::optional<std::vector<std::string>> _remoteDataRoots;
    int32_t _rdrCount = -1;
    std::string _rdrDesc = "__INIT__";
    std::shared_ptr<HybridManifest> localManifest_;
    int32_t _currentRemoteDataRootIndex = -1;
    std::optional<std::string> _urlParam;
    std::map<std::string, std::string> reconnectErrors;
};

} // namespace ZorvaHybrid
