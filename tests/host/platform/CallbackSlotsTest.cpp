// Every slot of the host API, the platform services and the UI that keeps a callable of the game code:
// a handler that replaces or clears its own slot while it runs still has its captures afterwards.
#include "PlatformTestEnvironment.h"

#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "host/bridge/GlobalBridge.h"
#include "host/platform/DMABridge.h"
#include "host/platform/GameReplayBehavior.h"
#include "host/platform/MessageBox.h"
#include "host/platform/MessageBoxButton.h"
#include "host/platform/PlatformUtilies.h"
#include "host/platform/SocialNetworkConnector.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// A capture that knows whether it is still alive: each instance keeps its address in a set while it
// lives, so a handler can tell, without reading freed memory, that its closure has been freed.
class Probe {
public:
    explicit Probe(std::string text) : text_(std::move(text)) { Live().insert(this); }
    Probe(const Probe& other) : text_(other.text_) { Live().insert(this); }
    Probe& operator=(const Probe&) = delete;
    ~Probe() { Live().erase(this); }
    // The captured text; "<freed>" (without reading it) once this capture is gone.
    std::string Read() const { return Live().count(this) ? text_ : "<freed>"; }

private:
    static std::set<const Probe*>& Live() {
        static std::set<const Probe*> live;
        return live;
    }
    std::string text_;
};

// What the handlers saw, in order. Globals, so that a handler reads nothing from its own closure but the
// probe.
std::vector<std::string> g_seen;
std::function<void(bool clear)> g_rebind; // the slot's own setter, called by the handler
bool g_clear = false;

void Replacement() {
    g_seen.push_back("replacement");
}

// One slot: `install` puts a handler running `body` in it, `rebind` puts the replacement (or nothing) in
// it, `fire` takes the host's path that calls it.
struct Slot {
    std::string name;
    std::function<void(std::function<void()> body)> install;
    std::function<void(bool clear)> rebind;
    std::function<void()> fire;
};

// Hooks of the host API, each installed through its setter and called through its forwarder.
template <class R, class... A>
Slot Hook(std::string name, void (*set)(std::function<R(A...)>), std::function<void()> fire) {
    return {std::move(name),
            [set](std::function<void()> body) {
                set([body](A...) -> R {
                    body();
                    return R();
                });
            },
            [set](bool clear) {
                if (clear)
                    set(nullptr);
                else
                    set([](A...) -> R {
                        Replacement();
                        return R();
                    });
            },
            std::move(fire)};
}

// The getter and the setter of a bridged value.
template <class T> std::vector<Slot> Bridged(const std::string& name, ValueBridge<T>& value) {
    using G = typename ValueBridge<T>::Getter;
    using S = typename ValueBridge<T>::Setter;
    Slot getter{name + " getter",
                [&value](std::function<void()> body) {
                    value.SetData(
                        [body] {
                            body();
                            return T();
                        },
                        nullptr);
                },
                [&value](bool clear) {
                    value.SetData(clear ? G() : G([] {
                                      Replacement();
                                      return T();
                                  }),
                                  nullptr);
                },
                [&value] { (void)value.Value(); }};
    Slot setter{name + " setter",
                [&value](std::function<void()> body) { value.SetData(nullptr, [body](T) { body(); }); },
                [&value](bool clear) { value.SetData(nullptr, clear ? S() : S([](T) { Replacement(); })); },
                [&value] { value.SetValue(T()); }};
    return {getter, setter};
}

// A service of the host API whose every operation runs `body`; the host API holds the only reference.
struct GameServices : IBundleManager, ICameraManager, ILuaManager, IResManager, IShadersCache {
    explicit GameServices(std::function<void()> body) : body(std::move(body)) {}
    std::function<void()> body;

    AssetPtr GetAsset(const std::string&, AssetType) override { return Run<AssetPtr>(); }
    AssetPtr GetAsset(const std::string&, AssetType, bool) override { return Run<AssetPtr>(); }
    std::shared_ptr<engine::AssetBundle> GetBundle(const std::string&, bool) override {
        return Run<std::shared_ptr<engine::AssetBundle>>();
    }
    void UnloadBundle(const std::string&) override { body(); }
    void Clear(bool) override { body(); }
    void AddOverLayCamera(engine::render::Camera*) override { body(); }
    std::shared_ptr<std::vector<engine::render::Camera*>> CurrentCamStack() const override {
        body();
        return nullptr;
    }
    std::any CallMyFuntion(const std::string&, const std::vector<std::any>&) override {
        return Run<std::any>();
    }
    void DestroyLuaState() override { body(); }
    void LuaGC() override { body(); }
    std::shared_ptr<engine::Texture2D> GetTexture(const std::string&) override {
        return Run<std::shared_ptr<engine::Texture2D>>();
    }
    void Clear() override { body(); }
    void ClearAllCachedAsset() override { body(); }
    std::shared_ptr<engine::Font> PreferredFont() const override {
        body();
        return nullptr;
    }
    void SetPreferredFont(std::shared_ptr<engine::Font>) override { body(); }
    std::shared_ptr<engine::render::Shader> Get(const std::string&, const std::string&) override {
        return Run<std::shared_ptr<engine::render::Shader>>();
    }

    template <class R> R Run() {
        body();
        return R();
    }
};

template <class I>
Slot Service(std::string name, void (*set)(std::shared_ptr<I>), std::function<void()> fire) {
    return {std::move(name),
            [set](std::function<void()> body) { set(std::make_shared<GameServices>(std::move(body))); },
            [set](bool clear) { set(clear ? nullptr : std::make_shared<GameServices>(Replacement)); },
            std::move(fire)};
}

class CallbackSlotsTest : public PlatformTest {
protected:
    ~CallbackSlotsTest() override {
        for (auto& slot : Slots())
            slot.rebind(/*clear=*/true);
        g_rebind = nullptr;
    }

    std::vector<Slot> Slots() {
        using GB = GlobalBridge;
        std::vector<Slot> slots = {
            Hook("GetStringFromResource", &GB::SetGetStringFromResource,
                 [] { GB::LocalizationManager_GetStringFromResource("k"); }),
            Hook("GetString", &GB::SetGetString, [] { GB::LocalizationManager_GetString("k"); }),
            Hook("PM_DestroyAll", &GB::SetPM_DestroyAll, [] { GB::PaymentManager_DestroyAll(); }),
            Hook("SNC_DestoryAll", &GB::SetSNC_DestoryAll, [] { GB::SocialNetworkConnector_DestoryAll(); }),
            Hook("SNC_VKLoginFinish", &GB::SetSNC_VKLoginFinish,
                 [] { GB::SocialNetworkConnector_VKLoginFinish("id"); }),
            Hook("GMW_DestroyAll", &GB::SetGMW_DestroyAll, [] { GB::GuideManagerWrapper_DestroyAll(); }),
            Hook("PostAppsFlyerData", &GB::SetPostAppsFlyerData,
                 [] { GB::Tracker_PostAppsFlyerData("n", "v"); }),
            Hook("GetUserId", &GB::SetGetUserId, [] { GB::BaseDefine_GetUserId(); }),
            Hook("GetDeviceId", &GB::SetGetDeviceId, [] { GB::BaseDefine_GetDeviceId(); }),
            Hook("GetBindList_Engine", &GB::SetGetBindList_Engine, [] { GB::BindEngine_BindList(); }),
            Hook("GetBindList_Dll", &GB::SetGetBindList_Dll, [] { GB::BindDll_BindList(); }),
            Hook("GetBindList_Custom", &GB::SetGetBindList_Custom, [] { GB::BindCustom_BindList(); }),
            Service<IBundleManager>(
                "BundleManager", &GB::SetBundleManager,
                [] { GB::BundleManager_GetAsset<engine::ObjectTemplate>("MessageBox.prefab"); }),
            Service<ICameraManager>("CameraManager", &GB::SetCameraManager,
                                    [] { GB::CameraManager_AddOverLayCamera(nullptr); }),
            Service<ILuaManager>("LuaManager", &GB::SetLuaManager, [] { GB::LuaManager_DestroyLuaState(); }),
            Service<IResManager>("ResManager", &GB::SetResManager,
                                 [] { GB::ResManager_ClearAllCachedAsset(); }),
            Service<IShadersCache>("ShadersCache", &GB::SetShadersCache, [] { GB::GetShader("s"); }),
            {"MessageBoxButton click",
             [this](std::function<void()> body) { button->SetData("OK", [body](MessageBox*) { body(); }); },
             [this](bool clear) {
                 button->SetData("OK", clear ? nullptr : ZorvaHot::Callback<MessageBox*>([](MessageBox*) {
                                     Replacement();
                                 }));
             },
             [this] { button->OnClick(); }},
            {"replay state",
             [](std::function<void()> body) {
                 PlatformUtilies::SetReplayTargetForTests(nullptr, [body](const std::string&) { body(); });
             },
             [](bool clear) {
                 if (clear)
                     PlatformUtilies::StopRecording();
                 else
                     PlatformUtilies::SetReplayTargetForTests(nullptr,
                                                              [](const std::string&) { Replacement(); });
             },
             [] { PlatformUtilies::NotifyReplayState("recording"); }},
            {"replay state message",
             [](std::function<void()> body) {
                 PlatformUtilies::SetReplayTargetForTests(nullptr, [body](const std::string&) { body(); });
             },
             [](bool clear) {
                 if (clear)
                     PlatformUtilies::StopRecording();
                 else
                     PlatformUtilies::SetReplayTargetForTests(nullptr,
                                                              [](const std::string&) { Replacement(); });
             },
             [this] { replay->ReplayStateCallback("recording"); }},
            {"Facebook log-in result",
             [](std::function<void()> body) {
                 SocialNetworkConnector::LoginFacebook([body](const std::string&) { body(); });
             },
             [](bool clear) {
                 SocialNetworkConnector::LoginFacebook(
                     clear ? nullptr
                           : ZorvaHot::Callback<std::string>([](const std::string&) { Replacement(); }));
             },
             [this] {
                 // Answers the log-ins asked so far; one asked meanwhile waits for the next answer.
                 for (size_t i = 0, n = facebook->pendingLogins.size(); i < n; ++i)
                     facebook->CompleteLogin(i, facebook->loginResult);
             }},
            {"GDPR consent",
             [](std::function<void()> body) { DMABridge::AFInit([body](bool, bool) { body(); }, nullptr); },
             [](bool clear) {
                 if (clear)
                     DMABridge::AFInit(nullptr, nullptr);
                 else
                     DMABridge::AFInit([](bool, bool) { Replacement(); }, nullptr);
             },
             [] { DMABridge::AFSetGDPR(true, true); }},
            {"non-GDPR consent",
             [](std::function<void()> body) { DMABridge::AFInit(nullptr, [body] { body(); }); },
             [](bool clear) {
                 if (clear)
                     DMABridge::AFInit(nullptr, nullptr);
                 else
                     DMABridge::AFInit(nullptr, Replacement);
             },
             [] { DMABridge::AFSetNonGDPR(); }},
            {"Button listener",
             [this](std::function<void()> body) { uiButton->AddListener([body] { body(); }); },
             [this](bool clear) {
                 uiButton->RemoveAllListeners();
                 if (!clear) uiButton->AddListener(Replacement);
             },
             [this] { uiButton->Press(); }},
            {"Image fill listener",
             [this](std::function<void()> body) { image->SetFillListener([body](float) { body(); }); },
             [this](bool clear) {
                 image->SetFillListener(clear ? nullptr
                                              : std::function<void(float)>([](float) { Replacement(); }));
             },
             [this] { image->SetFillAmount(image->fillAmount() > 0.5f ? 0.25f : 0.75f); }},
        };
        for (auto& s : Bridged("ArabDisplay", GB::ArabDisplay))
            slots.push_back(s);
        for (auto& s : Bridged("AttStatus", GB::AttStatus))
            slots.push_back(s);
        for (auto& s : Bridged("AFConversionData", GB::AFConversionData))
            slots.push_back(s);
        for (auto& s : Bridged("AFConversionData2", GB::AFConversionData2))
            slots.push_back(s);
        for (auto& s : Bridged("UseConfirm2", GB::UseConfirm2))
            slots.push_back(s);
        for (auto& s : Bridged("UsePay2", GB::UsePay2))
            slots.push_back(s);
        return slots;
    }

    engine::GameObject* go = engine::GameObject::Create("Dialog");
    MessageBoxButton* button = [this] {
        auto* b = go->AddComponent<MessageBoxButton>();
        b->messageBox = go->AddComponent<MessageBox>();
        return b;
    }();
    GameReplayBehavior* replay = go->AddComponent<GameReplayBehavior>();
    engine::Button* uiButton = go->AddComponent<engine::Button>();
    engine::Image* image = go->AddComponent<engine::Image>();
};

TEST_F(CallbackSlotsTest, AHandlerThatReplacesOrClearsItsSlotKeepsItsCaptures) {
    facebook->initialized = true;
    facebook->holdLogins = true;
    for (const Slot& slot : Slots()) {
        for (bool clear : {false, true}) {
            SCOPED_TRACE(slot.name + (clear ? ", cleared" : ", replaced"));
            // Long enough to live on the heap, so a freed closure frees it too.
            const std::string text = "the capture of the " + slot.name + " handler, on the heap";
            g_seen.clear();
            g_rebind = slot.rebind;
            g_clear = clear;
            slot.install([probe = Probe(text)] {
                g_rebind(g_clear);
                g_seen.push_back(probe.Read());
            });
            slot.fire();
            EXPECT_EQ(g_seen, std::vector<std::string>{text});
            // The replacement (or nothing) answers from now on.
            slot.fire();
            const std::vector<std::string> after =
                clear ? std::vector<std::string>{text} : std::vector<std::string>{text, "replacement"};
            EXPECT_EQ(g_seen, after);
            slot.rebind(/*clear=*/true);
        }
    }
}

} // namespace
