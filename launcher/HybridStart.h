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
#include "launcher/ButtonInfo.h"

#include <cstdint>
#include <functional>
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
class MemoryStream;

namespace ZorvaHybrid {

class HybridManifest;
class HybridManifestItem;
using HybridManifestItems = std::optional<std::vector<std::shared_ptr<HybridManifestItem>>>;

class HybridStart : public engine::Behaviour {
public:
    // ---- creation and lifecycle ----
    HybridStart();
    ~HybridStart() override;

    // FireBase start-up alone; the SDK start-up does the same itself. For the game code.
    void InitFireBase();

    // Waits of 1 s and 0.2 s shared by the launcher's routines.
    static inline const engine::WaitForSeconds _GENERAL_SPAN{1.0};
    static inline const engine::WaitForSeconds _SMALL_SPAN{0.2};
    // The local manifest and data files; set on every first frame.
    static inline std::string _LOCAL_MANIFEST_PATH;
    static inline std::string _LOCAL_DATA_PATH;
    // The most bytes of the CDN's answers whose length the update cannot know: the remote manifest "m" and
    // the patch list; and of the SSO exchange's reply. The patch and "h" are bounded by their known length.
    static constexpr uint64_t _MAX_MANIFEST_BYTES = 4u << 20;
    static constexpr uint64_t _MAX_SSO_REPLY_BYTES = 1u << 20;
    // The port of the IPv6 check's end point; its host is the build setting of the default SSO host.
    static constexpr int32_t _PORT = 9525;
    static std::string _DOMAIN_NAME();

    // ---- dialog, progress, retry dialog ----
    // The retry dialog's action (user id, error text, callback: true gives up, false tries again).
    using ChooseAction = std::function<void(const std::optional<std::string>& userID, const std::string& error,
                                            std::function<void(bool)> callback)>;
    // The three-argument ChooseFinishOrNot of the enabled launcher; empty while none is enabled.
    static const ChooseAction& HybridChoose() { return hybridChoose_; }

    // ---- SSO exchange ----
    // The SSO reply record (HybridStart_RespondObject.h).
    struct RespondObject;

    // ---- local check ----
    // The record of the local copy, set by the local check; none before it and in a restarted launcher.
    const std::shared_ptr<HybridManifest>& LocalManifest() const { return localManifest_; }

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
    // Creation: the SDK start-up once per process and the root object's services.
    void Awake() override;
    // The first frame: "EventSystem", the local paths, the resource paths, then the start-up routine.
    void Start() override;

private:
    friend class HybridStartTestAccess;

    // ---- creation and lifecycle (private) ----
    void InitSDK();
    void InitAF();
    void InitFacebook();
    // The IPv6 check of _DOMAIN_NAME; nothing starts it.
    engine::Routine CheckIpv6();
    void Log(const std::string& text, int kind = 0) {}

    // ---- dialog, progress, retry dialog (private) ----
    friend class HybridStartDialogTestAccess;
    void OnEnable() override;
    void OnDisable() override;
    // Shows ctn_MessageBox filled with the message, the title (the default title when empty) and the
    // buttons (one "yes" button when none); answers its dialog, null without a container.
    class HybridUI_MessageBox* ShowMessageBox(const std::string& message, const std::optional<std::string>& title = {},
                                              const std::vector<ButtonInfo>& buttons = {});
    void SetProcess(const std::string& text, float value);
    // The retry dialog: queues an error report of type 0, then shows error + "\n" + "ClientError" with one
    // "TryAgain" button that calls callback(false).
    void ChooseFinishOrNot(const std::optional<std::string>& userID, const std::string& error,
                           std::function<void(bool)> callback);
    void ChooseFinishOrNot(const std::optional<std::string>& userID, const std::string& error,
                           std::function<void(bool)> callback, const std::string& errorExtend);
    static inline ChooseAction hybridChoose_;

    // ---- SSO exchange (private) ----
    friend class HybridStartSsoTestAccess;
    // The query text, built once per launcher object.
    const std::string& UrlParam();
    // The URL of one exchange attempt; none when there is no SSO URL.
    std::optional<std::string> GetSSOUrl();
    // The exchange, retried until a reply is accepted.
    engine::Routine CommunicateWithSSO();
    // Applies one reply; true when it is accepted.
    bool OnSSOResultResponse(const RespondObject* reply);
    void SetRemoteDataRoots(std::optional<std::vector<std::string>> urls);
    void ShowUpgradeDialog(const std::string& downloadUrl);
    void ShowServerClosedDialog(int32_t action, int32_t errorTime);
    void ShowLeaveQuestion();

    // ---- local check (private) ----
    // Reads, checks and decrypts a local package file and offers the plain bytes to onSuccess until it
    // accepts them; ends at once when the file does not exist.
    // plainOut, when given, receives the accepted plain bytes (copied on the pool, not in a frame). With
    // GiveUp, a failed round of the decryption shows its retry dialog once and the routine then ends
    // without accepting anything (the local check's recovery from a local manifest that was read but is
    // none); a failed read always keeps its retry dialog.
    enum class FailedRound { KeepTrying, GiveUp };
    engine::Routine LoadSafeFile(std::string pathToFile, std::optional<std::string> dataHashIn,
                                 std::optional<std::string> dataHashOut,
                                 std::function<bool(const std::vector<uint8_t>&)> onSuccess,
                                 std::optional<std::vector<uint8_t>>* plainOut = nullptr,
                                 FailedRound onFailedRound = FailedRound::KeepTrying);
    // The MD5 text of the local data file into result ("dataFile??" when there is none), as retry rounds:
    // a read that fails is retried and brings the retry dialog, never a hash that differs.
    engine::Routine HashLocalData(std::string& result);
    // The local check and repair from the packaged copy.
    engine::Routine PrepareLocalData();
    // Accepts a decrypted manifest as LocalManifest.
    bool DecodeLocalManifest(const std::vector<uint8_t>& bytes);
    // The retry dialog of a failed round of one step.
    std::function<void(const std::string&, std::function<void(bool)>)> StepChooser(
        std::string failText, std::string extension = {}, FailedRound onFailedRound = FailedRound::KeepTrying);
    // The same, whose report's extension text is the cause that `cause` gives when the round has failed:
    // why the disk refused the round's last attempt.
    std::function<void(const std::string&, std::function<void(bool)>)> CauseChooser(
        std::string failText, std::function<std::string()> cause, FailedRound onFailedRound = FailedRound::KeepTrying);

    // ---- update (private) ----
    engine::Routine UpdateHybridData();
    // Reads the decrypted local data into *base again when it is gone, then answers the retry dialog.
    engine::Routine RefillPatchBase(std::optional<std::vector<uint8_t>>* base, std::string localHashOut,
                                    std::function<void(bool)> answer, bool finish);
    std::string CurrentRemoteDataRoot() const;
    void ToggleRemoteDataRoot();

    // ---- load (private) ----
    engine::Routine LoadData();
    // Reads the slices `items` one after another from ms and offers each to onDataLoaded, which may take its
    // bytes (a slice is read anew for each try). A slice that
    // lies outside the data is not read. After _MAX_SLICE_TRIES failed tries of one slice the retry dialog
    // "[HT-016] load part1 failed" is shown (and reported); "TryAgain" gives it as many tries again.
    static constexpr int32_t _MAX_SLICE_TRIES = 3;
    engine::Routine DoLoadData(std::shared_ptr<MemoryStream> ms, HybridManifestItems items,
                               std::function<bool(int32_t index, std::vector<uint8_t>& bytes)> onDataLoaded);

    // ---- start-up (private) ----
    engine::Routine HybridStartup();
    engine::Routine CheckNetwork();
    engine::Routine SSOTest();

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
