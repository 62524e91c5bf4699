// Every entry point at which the engine calls game code (docs/ARCHITECTURE.md lists them): game code that
// throws there is written to the engine log, and its caller and the other receivers go on.
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraHooks.h"
#include "engine/render/Pipeline.h"
#include "engine/render/RenderPipelineAsset.h"
#include "engine/render/RenderPipelineManager.h"
#include "engine/render/ScriptableRenderPass.h"
#include "engine/render/ScriptableRenderer.h"
#include "engine/render/ScriptableRendererFeature.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "render/ScreenEffect_RenderPass.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

std::vector<std::string> g_log;
void Say(const std::string& line) {
    g_log.push_back(line);
}

constexpr const char* kThrown = "InvalidOperationException: game code threw";
[[noreturn]] void Throw() {
    throw InvalidOperationException("game code threw");
}

// What the next behaviour is made with (its first hooks run inside AddComponent).
std::string g_nextHook;

// Throws from the one hook it is given.
struct Thrower : Behaviour {
    const std::string hook = g_nextHook;
    void At(const char* h) {
        if (hook == h) Throw();
    }
    void OnAttached() override { At("OnAttached"); }
    void Awake() override { At("Awake"); }
    void OnEnable() override { At("OnEnable"); }
    void Start() override { At("Start"); }
    void Update() override { At("Update"); }
    void LateUpdate() override { At("LateUpdate"); }
    void OnDisable() override { At("OnDisable"); }
    void OnDestroy() override { At("OnDestroy"); }
};

// Says when the one hook it is given runs: the receiver after the one that threw.
struct Witness : Behaviour {
    const std::string hook = g_nextHook;
    void At(const char* h) {
        if (hook == h) Say(std::string("next ") + h);
    }
    void Awake() override { At("Awake"); }
    void OnEnable() override { At("OnEnable"); }
    void Start() override { At("Start"); }
    void Update() override { At("Update"); }
    void LateUpdate() override { At("LateUpdate"); }
    void OnDisable() override { At("OnDisable"); }
    void OnDestroy() override { At("OnDestroy"); }
};

template <class T> T* Add(GameObject* go, const std::string& hook) {
    g_nextHook = hook;
    return go->AddComponent<T>();
}

struct ThrowingCameraHooks : Behaviour, CameraHooks {
    const std::string hook = g_nextHook;
    void OnPreCull() override {
        if (hook == "OnPreCull") Throw();
    }
    void OnPreRender() override {
        if (hook == "OnPreRender") Throw();
    }
    void OnPostRender() override {
        if (hook == "OnPostRender") Throw();
    }
};
struct WitnessCameraHooks : Behaviour, CameraHooks {
    const std::string hook = g_nextHook;
    void OnPreCull() override {
        if (hook == "OnPreCull") Say("next OnPreCull");
    }
    void OnPreRender() override {
        if (hook == "OnPreRender") Say("next OnPreRender");
    }
    void OnPostRender() override {
        if (hook == "OnPostRender") Say("next OnPostRender");
    }
};

// A pass that throws from one stage (none: it says that it executed).
struct Pass : ScriptableRenderPass {
    std::string stage;
    explicit Pass(std::string s) : stage(std::move(s)) {}
    void OnCameraSetup(CommandBuffer&, RenderingData&) override {
        if (stage == "OnCameraSetup") Throw();
    }
    void Configure(CommandBuffer&, const RenderTextureDescriptor&) override {
        if (stage == "Configure") Throw();
    }
    void Execute(ScriptableRenderContext&, RenderingData&) override {
        if (stage == "Execute") Throw();
        if (stage.empty()) Say("the other pass executed");
    }
    void FrameCleanup(CommandBuffer&) override {
        if (stage == "FrameCleanup") Throw();
    }
};

struct Feature : ScriptableRendererFeature {
    std::function<void(ScriptableRenderer&)> request;
    explicit Feature(std::function<void(ScriptableRenderer&)> r) : request(std::move(r)) {}
    std::function<void()> onCreate;
    void Create() override {
        if (onCreate) onCreate();
    }
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override { request(renderer); }
};

// Draws one camera with the given features for one frame.
void RenderOneFrame(Player& player, std::vector<std::shared_ptr<ScriptableRendererFeature>> features) {
    auto asset = std::make_shared<RenderPipelineAsset>();
    for (auto& f : features)
        asset->AddRendererFeature(f);
    Pipeline::SetActiveAsset(asset);
    Pipeline::Install(player);
    GameObject::Create("camera")->AddComponent<Camera>();
    player.Step();
    Pipeline::SetActiveAsset(nullptr);
}

Routine Throws() {
    co_await NextFrame();
    Throw();
}
Routine SaysAfterAFrame(std::string line) {
    co_await NextFrame();
    Say(line);
}

struct Row {
    std::string name;
    std::function<void(Player&)> run;
    std::vector<std::string> log; // what the caller and the other receivers said after the throw
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    // Behaviour hooks: the thrower comes first on its object, the witness second.
    for (const char* hook : {"Awake", "OnEnable", "Start", "Update", "LateUpdate", "OnDisable", "OnDestroy"})
        rows.push_back({std::string("the hook ") + hook,
                        [hook](Player& player) {
                            auto* go = GameObject::Create("go");
                            Add<Thrower>(go, hook);
                            Add<Witness>(go, hook);
                            player.Step();
                            Object::DestroyImmediate(go);
                            Say("the caller went on");
                        },
                        {std::string("next ") + hook, "the caller went on"}});
    rows.push_back({"OnAttached",
                    [](Player&) {
                        auto* go = GameObject::Create("go");
                        Say(Add<Thrower>(go, "OnAttached") ? "attached" : "none");
                        Add<Witness>(go, "Awake");
                    },
                    {"attached", "next Awake"}});
    rows.push_back({"a routine's step",
                    [](Player& player) {
                        auto* host = Add<Witness>(GameObject::Create("go"), "");
                        host->StartCoroutine(Throws());
                        host->StartCoroutine(SaysAfterAFrame("the other routine went on"));
                        player.Step();
                    },
                    {"the other routine went on"}});
    rows.push_back({"a wait's test",
                    [](Player& player) {
                        auto* host = Add<Witness>(GameObject::Create("go"), "");
                        host->StartCoroutine(
                            []() -> Routine { co_await WaitUntil([]() -> bool { Throw(); }); }());
                        host->StartCoroutine(SaysAfterAFrame("the other routine went on"));
                        player.Step();
                    },
                    {"the other routine went on"}});
    rows.push_back({"a frame hook",
                    [](Player& player) {
                        player.AddFrameHook([] { Throw(); });
                        player.AddFrameHook([] { Say("the next frame hook"); });
                        player.Step();
                    },
                    {"the next frame hook"}});
    rows.push_back({"a SendMessage receiver",
                    [](Player&) {
                        auto* go = GameObject::Create("go");
                        Add<Witness>(go, "")->RegisterMessage("Hit", [](const std::string&) { Throw(); });
                        Add<Witness>(go, "")->RegisterMessage("Hit",
                                                              [](const std::string& v) { Say("next " + v); });
                        go->SendMessage("Hit", "receiver");
                        Say("SendMessage returned");
                    },
                    {"next receiver", "SendMessage returned"}});
    rows.push_back({"a scene builder",
                    [](Player& player) {
                        SceneManager::RegisterScene("Next", [] { Throw(); });
                        SceneManager::AddSceneLoadedListener(
                            [](const std::string& s) { Say("loaded " + s); });
                        SceneManager::LoadScene("Next");
                        player.Step();
                    },
                    {"loaded Next"}});
    rows.push_back({"a scene-loaded listener",
                    [](Player& player) {
                        SceneManager::RegisterScene("Next", [] {});
                        SceneManager::AddSceneLoadedListener([](const std::string&) { Throw(); });
                        SceneManager::AddSceneLoadedListener(
                            [](const std::string& s) { Say("next loaded " + s); });
                        SceneManager::LoadScene("Next");
                        player.Step();
                    },
                    {"next loaded Next"}});
    rows.push_back({"a completion callback",
                    [](Player& player) {
                        auto op = SceneManager::UnloadUnusedAssets();
                        op->OnCompleted([] { Throw(); });
                        op->OnCompleted([] { Say("the next callback"); });
                        player.Step();
                    },
                    {"the next callback"}});
    rows.push_back({"a completion callback added once the operation is done",
                    [](Player& player) {
                        auto op = SceneManager::UnloadUnusedAssets();
                        player.Step();
                        op->OnCompleted([] { Throw(); });
                        Say("OnCompleted returned");
                    },
                    {"OnCompleted returned"}});
    rows.push_back({"a button listener",
                    [](Player&) {
                        auto* button = GameObject::Create("button")->AddComponent<Button>();
                        button->AddListener([] { Throw(); });
                        button->AddListener([] { Say("the next listener"); });
                        button->Press();
                        Say("Press returned");
                    },
                    {"the next listener", "Press returned"}});
    rows.push_back({"an image's fill listener",
                    [](Player&) {
                        auto* image = GameObject::Create("bar")->AddComponent<Image>();
                        image->SetFillListener([](float) { Throw(); });
                        image->SetFillAmount(0.5f);
                        Say("SetFillAmount returned");
                    },
                    {"SetFillAmount returned"}});
    for (const char* hook : {"OnPreCull", "OnPreRender", "OnPostRender"})
        rows.push_back({std::string("the camera callback ") + hook,
                        [hook](Player& player) {
                            Pipeline::Install(player);
                            auto* go = GameObject::Create("camera");
                            go->AddComponent<Camera>();
                            Add<ThrowingCameraHooks>(go, hook);
                            Add<WitnessCameraHooks>(go, hook);
                            player.Step();
                        },
                        {std::string("next ") + hook}});
    for (auto* event :
         {&RenderPipelineManager::beginCameraRendering, &RenderPipelineManager::endCameraRendering})
        rows.push_back(
            {event == &RenderPipelineManager::beginCameraRendering ? "a begin-camera-rendering handler"
                                                                   : "an end-camera-rendering handler",
             [event](Player& player) {
                 const int a = event().Add([](ScriptableRenderContext&, Camera*) { Throw(); });
                 const int b =
                     event().Add([](ScriptableRenderContext&, Camera*) { Say("the next handler"); });
                 Pipeline::Install(player);
                 GameObject::Create("camera")->AddComponent<Camera>();
                 player.Step();
                 event().Remove(a);
                 event().Remove(b);
             },
             {"the next handler"}});
    rows.push_back({"a camera's destroying handler",
                    [](Player&) {
                        auto* camera = GameObject::Create("camera")->AddComponent<Camera>();
                        camera->destroying().Add([](Camera*) { Throw(); });
                        camera->destroying().Add([](Camera*) { Say("the next handler"); });
                        Object::DestroyImmediate(camera->gameObject());
                        Say("the caller went on");
                    },
                    {"the next handler", "the caller went on"}});
    rows.push_back({"a feature's request for passes",
                    [](Player& player) {
                        auto other = std::make_shared<Pass>("");
                        RenderOneFrame(player,
                                       {std::make_shared<Feature>([](ScriptableRenderer&) { Throw(); }),
                                        std::make_shared<Feature>(
                                            [other](ScriptableRenderer& r) { r.EnqueuePass(other); })});
                    },
                    {"the other pass executed"}});
    for (const char* stage : {"OnCameraSetup", "Configure", "Execute", "FrameCleanup"})
        rows.push_back({std::string("the pass stage ") + stage,
                        [stage](Player& player) {
                            auto thrower = std::make_shared<Pass>(stage);
                            auto other = std::make_shared<Pass>("");
                            RenderOneFrame(
                                player, {std::make_shared<Feature>([thrower, other](ScriptableRenderer& r) {
                                    r.EnqueuePass(thrower);
                                    r.EnqueuePass(other);
                                })});
                        },
                        {"the other pass executed"}});
    rows.push_back(
        {"a screen effect's render action",
         [](Player& player) {
             // What the action recorded before it threw is still executed.
             auto effect = std::make_shared<ScreenEffect_RenderPass>();
             effect->renderAction = [](CommandBuffer&, RenderingData&, ScreenEffect_RenderPass&) { Throw(); };
             auto other = std::make_shared<Pass>("");
             RenderOneFrame(player, {std::make_shared<Feature>([effect, other](ScriptableRenderer& r) {
                                r.EnqueuePass(effect);
                                r.EnqueuePass(other);
                            })});
             const Camera* camera = GameObject::Find("camera")->GetComponent<Camera>();
             for (const std::string& buffer : Pipeline::lastFrame().ExecutedBuffers(camera))
                 if (buffer == ScreenEffect_RenderPass::k_RenderTag) Say("the effect's buffer executed");
         },
         {"the other pass executed", "the effect's buffer executed"}});
    rows.push_back({"a feature's Create put off to the end of the frame",
                    [](Player& player) {
                        // A pass stage adds two features in use to a new asset: their Create runs once the
                        // frame is over, the second's although the first's throws.
                        auto first = std::make_shared<Feature>([](ScriptableRenderer&) {});
                        auto second = std::make_shared<Feature>([](ScriptableRenderer&) {});
                        struct Switch : ScriptableRenderPass {
                            std::function<void()> run;
                            void Execute(ScriptableRenderContext&, RenderingData&) override { run(); }
                        };
                        auto quality = std::make_shared<Switch>();
                        quality->run = [first, second] {
                            first->onCreate = [] { Throw(); };
                            second->onCreate = [] { Say("the second feature was created"); };
                            auto asset = std::make_shared<RenderPipelineAsset>();
                            asset->AddRendererFeature(first);
                            asset->AddRendererFeature(second);
                            Say("AddRendererFeature returned");
                        };
                        first->request = [quality](ScriptableRenderer& r) { r.EnqueuePass(quality); };
                        RenderOneFrame(player, {first, second});
                    },
                    {"AddRendererFeature returned", "the second feature was created"}});
    return rows;
}

TEST(GameCodeEntryPointsTest, AThrowIsLoggedAndCostsThatCallAlone) {
    for (const Row& row : Rows()) {
        g_log.clear();
        LogCapture capture;
        {
            Player player(std::make_shared<ManualClock>());
            try {
                row.run(player);
            } catch (const std::exception& e) {
                Say(std::string("reached the caller: ") + e.what());
            }
        }
        EXPECT_EQ(g_log, row.log) << row.name;
        std::vector<std::string> logged;
        for (const LogEntry& e : capture.Entries())
            if (e.type == LogType::Exception) logged.push_back(e.text);
        EXPECT_EQ(logged, std::vector<std::string>{kThrown}) << row.name;
    }
}

} // namespace
