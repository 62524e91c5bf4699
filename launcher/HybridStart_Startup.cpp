// HybridStart: the first frame, the start-up routine, the network check and the SSO probe rounds.
#include "launcher/HybridStart.h"

#include "base/BaseDefine.h"
#include "base/ResPathDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/GameObject.h"
#include "engine/io/Application.h"
#include "engine/io/Resources.h"
#include "engine/net/Reachability.h"
#include "host/platform/Tracker_AF.h"
#include "launcher/ButtonInfo.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/HybridSceneChanger.h"
#include "launcher/HybridUI_MessageBox.h"
#include "launcher/Multilanguage.h"
#include "launcher/SSOTesterHttpWebRequest.h"

namespace ZorvaHybrid {

// Starts the coroutine last, because its update steps read the two local paths set here.
void HybridStart::Start() {
    auto* root = GlobalManager::Instance();
    if (!root->FindDontDestroyGo("EventSystem")) {
        if (auto* go = engine::Resources::Instantiate("EventSystem")) {
            go->SetName("EventSystem");
            go->transform()->SetParent(root->gameObject()->transform());
        }
    }
    // With the ID `abc` the manifest path ends in `abc_cli` and the data path in `abc_cld`, so
    // each ID keeps its own pair.
    const std::string base = engine::Application::persistentDataPath() + "/" + RuntimeData::HybridID();
    _LOCAL_MANIFEST_PATH = base + "_cli";
    _LOCAL_DATA_PATH = base + "_cld";
    ResPathDefine::InitPaths();
    StartCoroutine(HybridStartup());
}

// Runs the steps strictly in turn: each co_await holds back the rest until the awaited routine
// ends, so SetProcess reports a step once it is done.
engine::Routine HybridStart::HybridStartup() {
    co_await CheckNetwork();
    SetProcess("Check connectivity", 0.02f);

    HybridErrorPoster::StartService();
    HybridSceneChanger::Prepare();

    co_await SSOTest();
    SetProcess("Test sso", 0.05f);

    co_await CommunicateWithSSO();
    SetProcess("Get update location", 0.08f);

    // JumpLoad is set only after all three steps have ended, so a run that finds it true goes
    // straight to the scene change, while one that stopped partway leaves it unset.
    if (!BaseDefine::JumpLoad) {
        co_await PrepareLocalData();
        co_await UpdateHybridData();
        co_await LoadData();
        BaseDefine::JumpLoad = true;
    }
    HybridSceneChanger::StartEnterInitial();
}

engine::Routine HybridStart::CheckNetwork() {
    // Shared with the dialog's button, which may run after this routine has moved on.
    struct State {
        bool showUI = true;
        int32_t uiShowCounter = 0;
        int32_t counterLimit = 15;
        engine::Ref<HybridUI_MessageBox> messageBox;
    };
    auto state = std::make_shared<State>();

    while (engine::Reachability::InternetReachability() == engine::NetworkReachability::NotReachable) {
        co_await _SMALL_SPAN;
        ++state->uiShowCounter;
        // The 16th unreachable poll (16 > 15) shows the dialog. Clearing showUI keeps later polls
        // from opening another while it waits; a press restarts the count with the limit at 25, so
        // the next dialog comes on the 26th poll after it.
        if (state->showUI && state->uiShowCounter > state->counterLimit) {
            state->showUI = false;
            std::vector<ButtonInfo> buttons;
            buttons.emplace_back(ButtonInfo::ButtonBlue, Multilanguage::GetString("TryAgain"),
                                 [state](HybridUI_MessageBox*) {
                                     state->messageBox.reset();
                                     state->uiShowCounter = 0;
                                     state->showUI = true;
                                     state->counterLimit += 10;
                                 });
            state->messageBox = engine::Ref<HybridUI_MessageBox>(
                ShowMessageBox(Multilanguage::GetString("connect_not_reachable"), std::nullopt, buttons));
        }
    }
    // Non-null only when the network came back with the dialog still open, since a press has
    // already cleared the reference.
    if (auto* box = state->messageBox.get()) {
        // Closed as a press would: the dialog's object is hidden and stays for later dialogs.
        box->gameObject()->SetActive(false);
        state->messageBox.reset();
    }
}

engine::Routine HybridStart::SSOTest() {
    int32_t testCount = 3;
    for (;;) {
        co_await _GENERAL_SPAN;
        SSOTesterHttpWebRequest::Init(RuntimeData::ServerSSOUrls());
        co_await _GENERAL_SPAN;
        SSOTesterHttpWebRequest::TestUrls();
        // One passing URL ends the round early; without a pass the wait lasts until all have
        // finished.
        co_await engine::WaitUntil(
            [] { return SSOTesterHttpWebRequest::AllFinished() || SSOTesterHttpWebRequest::AnyPassed(); });

        --testCount;
        const bool passed = SSOTesterHttpWebRequest::AnyPassed();
        // Failed rounds leave testCount at 2, then 1, and loop; the third leaves 0 and falls
        // through to the dialog. A pass in any round, the third included, returns below.
        if (testCount > 0 && !passed) continue;
        if (passed) co_return;

        // Three rounds in a row without a pass: ask, then three more rounds whatever the answer.
        auto pressed = std::make_shared<bool>(false);
        // The two handlers differ only in the event they send. Each keeps the bare `event` pointer
        // until the press, so pass string literals.
        auto post = [pressed](const char* event) {
            return [pressed, event](HybridUI_MessageBox*) {
                Tracker_AF::PostData2(event, "uid," + BaseDefine::GetUserId() + ",deviceId," + BaseDefine::GetDeviceId());
                *pressed = true;
            };
        };
        std::vector<ButtonInfo> buttons;
        buttons.emplace_back(ButtonInfo::ButtonBlue, Multilanguage::GetString("TryAgain"), post("SSOConnectFailed_Retry"));
        buttons.emplace_back(ButtonInfo::ButtonRed, Multilanguage::GetString("leave_game"),
                             post("SSOConnectFailed_LeaveGame"));
        ShowMessageBox(Multilanguage::GetString("connect_fail"), std::nullopt, buttons);
        co_await engine::WaitUntil([pressed] { return *pressed; });
        // Without this reset the count would drop to -1 and the dialog would come back after every
        // failed round.
        testCount = 3;
    }
}

} // namespace ZorvaHybrid
