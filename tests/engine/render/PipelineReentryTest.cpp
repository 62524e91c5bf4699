// What game code does inside a pipeline frame: callbacks, features and passes that destroy what is being
// rendered, or throw. Each row is a small scene and the exact log its frame gives.
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraHooks.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/Pipeline.h"
#include "engine/render/RenderPipelineManager.h"
#include "engine/render/Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

std::vector<std::string> g_log;

// What a probe does at one of its steps ("precull", "setup", ...): run an action, then throw when asked.
struct Script {
    std::string actAt, throwAt;
    std::function<void()> action;
    void Step(const std::string& tag, const std::string& step) {
        g_log.push_back(tag + "." + step);
        Act(step);
    }
    void Act(const std::string& step) {
        if (step == actAt && action) action();
        if (step == throwAt) throw std::runtime_error(step + " failed");
    }
};

// A behaviour on a camera's object: its camera callbacks and its teardown.
struct HookProbe : Behaviour, CameraHooks, Script {
    std::string tag;
    void OnPreCull() override { Step(tag, "precull"); }
    void OnPreRender() override { Step(tag, "prerender"); }
    void OnPostRender() override { Step(tag, "postrender"); }
    void OnDisable() override { g_log.push_back(tag + ".disable"); }
    void OnDestroy() override { g_log.push_back(tag + ".destroy"); }
};

// A pass that gets a temporary at set-up, executes a pooled buffer and releases the temporary at clean-up
// (what a stage recorded before it threw is executed).
struct ProbePass : ScriptableRenderPass, Script {
    std::string tag;
    ProbePass(std::string t, int event) : tag(std::move(t)) { SetRenderPassEvent(static_cast<RenderPassEvent>(event)); }
    void OnCameraSetup(CommandBuffer& cmd, RenderingData&) override {
        cmd.GetTemporaryRT(tag, 8, 8);
        Step(tag, "setup");
    }
    void Configure(CommandBuffer&, const RenderTextureDescriptor&) override { Step(tag, "configure"); }
    void Execute(ScriptableRenderContext& context, RenderingData&) override {
        auto cmd = CommandBufferPool::Get(tag);
        cmd->Blit(RenderTargetIdentifier::CameraTarget(), {tag});
        Step(tag, "execute");
        context.ExecuteCommandBuffer(*cmd);
        CommandBufferPool::Release(cmd);
    }
    void FrameCleanup(CommandBuffer& cmd) override {
        cmd.ReleaseTemporaryRT(tag);
        Step(tag, "cleanup");
    }
};

// Owns its passes and enqueues them for every camera; its own step is "passes".
struct ProbeFeature : ScriptableRendererFeature, Script {
    std::string tag;
    std::vector<std::shared_ptr<ProbePass>> passes;
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override {
        Step(tag, "passes");
        for (auto& p : passes) renderer.EnqueuePass(p.get());
    }
};

// Two base cameras A (drawn first) and B, each with a hook probe; one feature with passes p (300) and q
// (400); begin and end handlers that log the camera; a second feature "g" that enqueues nothing. The
// fixture holds the feature and the passes only through the asset, so what frees the asset frees them.
class PipelineReentryTest : public ::testing::Test {
public: // the rows arrange the scene
    void SetUp() override {
        g_log.clear();
        Screen::SetResolution(64, 64);
        for (const char* name : {"A", "B"}) {
            auto* cam = GameObject::Create(name)->AddComponent<Camera>();
            cam->SetDepth(name[0] == 'A' ? 0.0f : 1.0f);
            auto* hook = cam->gameObject()->AddComponent<HookProbe>();
            hook->tag = name;
            names[cam] = name;
            (name[0] == 'A' ? a : b) = cam;
            if (name[0] == 'A') hookA = hook;
        }
        auto feature = std::make_shared<ProbeFeature>();
        feature->tag = "f";
        feature->passes = {std::make_shared<ProbePass>("p", 300), std::make_shared<ProbePass>("q", 400)};
        auto second = std::make_shared<ProbeFeature>();
        second->tag = "g";
        f = feature.get();
        g = second.get();
        p = feature->passes[0].get();
        q = feature->passes[1].get();
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(std::move(feature));
        asset->AddRendererFeature(std::move(second));
        Pipeline::SetActiveAsset(std::move(asset));
        RenderPipelineManager::beginCameraRendering().Add([this](ScriptableRenderContext&, Camera* c) {
            g_log.push_back("begin:" + names[c]);
            begin.Act(names[c]);
        });
        RenderPipelineManager::endCameraRendering().Add([this](ScriptableRenderContext&, Camera* c) {
            g_log.push_back("end:" + names[c]);
            end.Act(names[c]);
        });
        // Handlers after a throwing one still run.
        RenderPipelineManager::endCameraRendering().Add([this](ScriptableRenderContext&, Camera* c) {
            if (end.throwAt == names[c]) g_log.push_back("end2:" + names[c]);
        });
    }
    void TearDown() override {
        Pipeline::SetActiveAsset(nullptr);
        RenderPipelineManager::beginCameraRendering().Clear();
        RenderPipelineManager::endCameraRendering().Clear();
        for (GameObject* go : SceneManager::GetActiveScene()->GetRootGameObjects()) Object::DestroyImmediate(go);
    }
    // The next row's scene.
    void Reset() {
        TearDown();
        names.clear();
        begin = end = {};
        SetUp();
    }

    // One frame, as the player runs it; the log as one line.
    std::string Frame() {
        g_log.clear();
        EXPECT_NO_THROW(Pipeline::RenderFrame());
        return Joined();
    }
    static std::string Joined() {
        std::ostringstream s;
        for (size_t i = 0; i < g_log.size(); ++i) s << (i ? " " : "") << g_log[i];
        return s.str();
    }
    // What every frame must leave, whatever its game code did.
    static void ExpectCleanFrameEnd() {
        EXPECT_EQ(CommandBufferPool::outstanding(), 0);
        EXPECT_EQ(Camera::current(), nullptr);
        EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());
    }

    Player player{std::make_shared<ManualClock>()};
    std::map<const Camera*, std::string> names;
    Camera *a = nullptr, *b = nullptr;
    HookProbe* hookA = nullptr;
    ProbeFeature *f = nullptr, *g = nullptr;
    ProbePass *p = nullptr, *q = nullptr;
    Script begin, end; // the handlers' scripts; their steps are the camera names
};

const std::string kFullB = "begin:B B.precull B.prerender f.passes g.passes p.setup q.setup p.configure p.execute "
                           "q.configure q.execute p.cleanup q.cleanup B.postrender end:B";

struct Row {
    const char* name;
    std::function<void(PipelineReentryTest&)> arrange;
    std::string frame; // the frame's log
};

TEST_F(PipelineReentryTest, WhatACallbackDestroysIsNotFreedUnderItsCallerAndTheRestOfTheFrameRuns) {
    const std::vector<Row> rows = {
        {"pre-cull destroys its camera's object",
         [](auto& t) {
             t.hookA->actAt = "precull";
             t.hookA->action = [&t] { Object::DestroyImmediate(t.a->gameObject()); };
         },
         "begin:A A.precull A.disable A.destroy end:A " + kFullB},
        {"pre-render destroys the camera component alone",
         [](auto& t) {
             t.hookA->actAt = "prerender";
             t.hookA->action = [&t] { Object::DestroyImmediate(t.a); };
         },
         "begin:A A.precull A.prerender end:A " + kFullB},
        {"begin-camera-rendering destroys the camera's object",
         [](auto& t) {
             t.begin.actAt = "A";
             t.begin.action = [&t] { Object::DestroyImmediate(t.a->gameObject()); };
         },
         "begin:A A.disable A.destroy end:A " + kFullB},
        {"a feature destroys its camera's object while asked for passes",
         [](auto& t) {
             t.f->actAt = "passes";
             t.f->action = [&t] {
                 if (Camera::current() == t.a) Object::DestroyImmediate(t.a->gameObject());
             };
         },
         "begin:A A.precull A.prerender f.passes A.disable A.destroy end:A " + kFullB},
        {"a pass destroys its camera's object: no later pass runs for it, every set-up gets its clean-up",
         [](auto& t) {
             t.p->actAt = "execute";
             t.p->action = [&t] {
                 if (Camera::current() == t.a) Object::DestroyImmediate(t.a->gameObject());
             };
         },
         "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup p.configure p.execute A.disable "
         "A.destroy p.cleanup q.cleanup end:A " +
             kFullB},
        {"a pass switches the asset with its features and passes off: the frame ends on what it began with",
         [](auto& t) {
             t.p->actAt = "execute";
             t.p->action = [] { Pipeline::SetActiveAsset(nullptr); };
         },
         "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup p.configure p.execute q.configure "
         "q.execute p.cleanup q.cleanup A.postrender end:A " +
             kFullB},
        {"post-render destroys its camera's object",
         [](auto& t) {
             t.hookA->actAt = "postrender";
             t.hookA->action = [&t] { Object::DestroyImmediate(t.a->gameObject()); };
         },
         "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup p.configure p.execute q.configure "
         "q.execute p.cleanup q.cleanup A.postrender A.disable A.destroy end:A " +
             kFullB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        row.arrange(*this);
        EXPECT_EQ(Frame(), row.frame);
        ExpectCleanFrameEnd();
    }
}

// The callbacks sent by hand, outside a frame: a callback that destroys the camera ends the dispatch, and
// nothing is freed under it.
TEST_F(PipelineReentryTest, CallbacksSentByHandEndWhenTheirCameraGoes) {
    const std::vector<Row> rows = {
        {"its object", [](auto& t) { Object::DestroyImmediate(t.a->gameObject()); },
         "A.precull A.disable A2.disable A.destroy A2.destroy"},
        {"the camera component alone", [](auto& t) { Object::DestroyImmediate(t.a); }, "A.precull"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        a->gameObject()->AddComponent<HookProbe>()->tag = "A2";
        hookA->actAt = "precull";
        hookA->action = [this, &row] { row.arrange(*this); };
        g_log.clear();
        a->SendPreCull();
        EXPECT_EQ(Joined(), row.frame);
    }
}

// Camera A's frame as the row gives it, then camera B's: the same when the row's fault is in a shared pass
// or feature, else whole.
struct ThrowRow {
    const char* name;
    std::function<void(PipelineReentryTest&)> arrange;
    std::string frameA;
    bool bothCameras;
};

std::string OnB(std::string s) {
    for (char& c : s)
        if (c == 'A') c = 'B';
    return s;
}

TEST_F(PipelineReentryTest, AThrowCostsOnlyThatCallAndIsLogged) {
    const std::string fullA = "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup p.configure "
                              "p.execute q.configure q.execute p.cleanup q.cleanup A.postrender end:A";
    const std::string afterP = "q.configure q.execute p.cleanup q.cleanup A.postrender end:A";
    const std::vector<ThrowRow> rows = {
        {"camera set-up", [](auto& t) { t.p->throwAt = "setup"; },
         "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup " + afterP, true},
        {"configure", [](auto& t) { t.p->throwAt = "configure"; },
         "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup p.configure " + afterP, true},
        {"execute, holding a pooled buffer", [](auto& t) { t.p->throwAt = "execute"; },
         "begin:A A.precull A.prerender f.passes g.passes p.setup q.setup p.configure p.execute " + afterP, true},
        {"frame clean-up", [](auto& t) { t.p->throwAt = "cleanup"; }, fullA, true},
        {"a feature asked for passes", [](auto& t) { t.g->throwAt = "passes"; }, fullA, true},
        {"a camera callback", [](auto& t) { t.hookA->throwAt = "precull"; }, fullA, false},
        {"begin-camera-rendering", [](auto& t) { t.begin.throwAt = "A"; }, fullA, false},
        {"end-camera-rendering: the next handler still runs", [](auto& t) { t.end.throwAt = "A"; },
         fullA + " end2:A", false},
    };
    for (const ThrowRow& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        row.arrange(*this);
        LogCapture capture;
        EXPECT_EQ(Frame(), row.frameA + " " + (row.bothCameras ? OnB(row.frameA) : kFullB));
        EXPECT_EQ(capture.Count("failed"), row.bothCameras ? 2u : 1u);
        ExpectCleanFrameEnd();
    }
}

// Makes its pass anew at each creation and owns it alone, as features do.
struct RecreatingFeature : ScriptableRendererFeature {
    std::shared_ptr<ProbePass> pass;
    int creations = 0;
    void Create() override { pass = std::make_shared<ProbePass>("r" + std::to_string(++creations), 300); }
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override {
        renderer.EnqueuePass(pass.get());
    }
};

// A quality switch from inside a pass stage: the feature in use goes into a new asset, which creates it
// again. The passes it has queued stay whole to the end of the frame (later stages and clean-ups included);
// it is created again once the frame is over, and the next frame draws with the new pass.
TEST_F(PipelineReentryTest, AFeatureAddedAgainMidFrameIsCreatedAgainOnceTheFrameIsOver) {
    auto feature = std::make_shared<RecreatingFeature>();
    auto asset = std::make_shared<RenderPipelineAsset>();
    asset->AddRendererFeature(feature);
    Pipeline::SetActiveAsset(asset);
    asset.reset(); // the pipeline alone holds it, so the switch below lets go of it mid-frame
    const std::weak_ptr<ProbePass> queued = feature->pass;
    bool heldAfterSwitch = false;
    feature->pass->actAt = "execute";
    feature->pass->action = [&] {
        if (Camera::current() != a) return;
        auto quality = std::make_shared<RenderPipelineAsset>();
        quality->AddRendererFeature(feature);
        Pipeline::SetActiveAsset(quality);
        heldAfterSwitch = !queued.expired();
    };
    EXPECT_EQ(Frame(),
              "begin:A A.precull A.prerender r1.setup r1.configure r1.execute r1.cleanup A.postrender end:A "
              "begin:B B.precull B.prerender r1.setup r1.configure r1.execute r1.cleanup B.postrender end:B");
    EXPECT_TRUE(heldAfterSwitch);
    EXPECT_TRUE(queued.expired());
    EXPECT_EQ(feature->creations, 2);
    ExpectCleanFrameEnd();

    EXPECT_EQ(Frame(),
              "begin:A A.precull A.prerender r2.setup r2.configure r2.execute r2.cleanup A.postrender end:A "
              "begin:B B.precull B.prerender r2.setup r2.configure r2.execute r2.cleanup B.postrender end:B");
    // Outside a frame a creation is at once.
    Pipeline::activeAsset()->AddRendererFeature(feature);
    EXPECT_EQ(feature->creations, 3);
}

} // namespace
