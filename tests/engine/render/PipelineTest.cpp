/*
 * Checks the order in which cameras are drawn, the sequence of calls within one frame, the camera
 * matrices and the removal of event handlers. Probe components and passes append tagged strings to
 * one global log, and comparing it with a complete expected list fixes the whole call order at
 * once. The fixture clears the log and sets a known screen size before each test. Afterwards it
 * removes the active asset and the event handlers, which are static and would otherwise reach into
 * the next test.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraHooks.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/Pipeline.h"
#include "engine/render/RenderPipelineManager.h"
#include "engine/render/Screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

std::vector<std::string> g_log;

// Sits on the same object as a camera and logs that camera's callbacks; the tag tells several
// probes apart.
struct HookProbe : Behaviour, CameraHooks {
    std::string tag;
    void OnPreCull() override { g_log.push_back(tag + ".precull"); }
    void OnPreRender() override { g_log.push_back(tag + ".prerender"); }
    void OnPostRender() override { g_log.push_back(tag + ".postrender"); }
};

struct ProbePass : ScriptableRenderPass {
    std::string tag;
    // The event is a plain int, so tests can write 300 or 500 directly; the passes run in
    // ascending order of it.
    ProbePass(std::string t, int event) : tag(std::move(t)) { SetRenderPassEvent(static_cast<RenderPassEvent>(event)); }
    void OnCameraSetup(CommandBuffer& cmd, RenderingData&) override {
        g_log.push_back(tag + ".setup");
        // The temporary is named after the tag and released under the same name in FrameCleanup,
        // so a complete frame leaves no live temporary.
        cmd.GetTemporaryRT(tag, 8, 8);
    }
    void Configure(CommandBuffer&, const RenderTextureDescriptor&) override { g_log.push_back(tag + ".configure"); }
    void Execute(ScriptableRenderContext& context, RenderingData& data) override {
        g_log.push_back(tag + ".execute");
        // Get and Release must pair up, as the test expects no outstanding buffers. The blit is
        // still found in the frame log after the buffer has gone back.
        auto cmd = CommandBufferPool::Get(tag);
        cmd->Blit(RenderTargetIdentifier::CameraTarget(), {tag});
        context.ExecuteCommandBuffer(*cmd);
        CommandBufferPool::Release(cmd);
    }
    void FrameCleanup(CommandBuffer& cmd) override {
        g_log.push_back(tag + ".cleanup");
        cmd.ReleaseTemporaryRT(tag);
    }
};

// Enqueues its passes in the given order, for every camera.
struct ProbeFeature : ScriptableRendererFeature {
    std::vector<ProbePass> passes;
    int created = 0;
    void Create() override { ++created; }
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override {
        // Passes are enqueued by address, so the vector must not grow or be replaced until the
        // frame has finished with them.
        for (auto& p : passes) renderer.EnqueuePass(&p);
    }
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        Screen::SetResolution(1920, 1080);
    }
    void TearDown() override {
        Pipeline::SetActiveAsset(nullptr);
        RenderPipelineManager::beginCameraRendering().Clear();
        RenderPipelineManager::endCameraRendering().Clear();
    }
    Camera* MakeCamera(const std::string& name, float depth, CameraRenderType type = CameraRenderType::Base) {
        auto* cam = GameObject::Create(name)->AddComponent<Camera>();
        cam->SetDepth(depth);
        cam->SetRenderType(type);
        return cam;
    }
    Player player{std::make_shared<ManualClock>()};
};

TEST_F(PipelineTest, DrawsBaseCamerasByDepthEachFollowedByItsLiveStack) {
    Camera* late = MakeCamera("late", 2);
    Camera* early = MakeCamera("early", 0);
    Camera* tie = MakeCamera("tie", 2);
    // Depth -5 would put it first, so its absence from the result shows that disabled cameras are
    // skipped.
    Camera* off = MakeCamera("off", -5);
    off->SetEnabled(false);
    Camera* o1 = MakeCamera("o1", 9, CameraRenderType::Overlay);
    Camera* o2 = MakeCamera("o2", 1, CameraRenderType::Overlay);
    Camera* loose = MakeCamera("loose", 0, CameraRenderType::Overlay); // in no stack
    Camera* o3 = MakeCamera("o3", 0, CameraRenderType::Overlay);
    // Switched off through its object, not the component: drawing skips it, yet it stays in the
    // stack, as the check after the destruction shows.
    o3->gameObject()->SetActive(false);
    *early->cameraStack() = {o1, o2, o3};
    tie->cameraStack()->push_back(o2);

    // Depth orders base cameras, and late and tie, both at 2, keep their creation order. Overlays
    // follow stack order whatever their depth (o1 has 9, o2 has 1), and o2, being in two stacks,
    // is drawn twice.
    EXPECT_EQ(Pipeline::CamerasToDraw(), (std::vector<Camera*>{early, o1, o2, late, tie, o2}));
    (void)loose;

    // Destroying a camera takes it out of every stack at once.
    Object::DestroyImmediate(o2->gameObject());
    EXPECT_EQ(*early->cameraStack(), (std::vector<Camera*>{o1, o3}));
    EXPECT_TRUE(tie->cameraStack()->empty());
}

TEST_F(PipelineTest, OneFrameRaisesEventsCallbacksAndRunsPassesInStableInjectionOrder) {
    Camera* cam = MakeCamera("cam", 0);
    cam->gameObject()->AddComponent<HookProbe>()->tag = "hook";
    auto* disabledHook = cam->gameObject()->AddComponent<HookProbe>();
    disabledHook->tag = "disabled";
    disabledHook->SetEnabled(false);

    auto feature = std::make_shared<ProbeFeature>();
    // Listed out of order: the pass at 500 is enqueued first but runs last, while the two at 300
    // keep the order of enqueuing.
    feature->passes = {{"late", 500}, {"first", 300}, {"second", 300}};
    auto asset = std::make_shared<RenderPipelineAsset>();
    asset->AddRendererFeature(feature);
    EXPECT_EQ(feature->created, 1);
    Pipeline::SetActiveAsset(asset);

    RenderPipelineManager::beginCameraRendering().Add([&](ScriptableRenderContext&, Camera* c) {
        g_log.push_back("begin");
        EXPECT_EQ(Camera::current(), c);
    });
    RenderPipelineManager::endCameraRendering().Add([](ScriptableRenderContext&, Camera*) { g_log.push_back("end"); });

    Pipeline::Install(player);
    player.Step();

    // Every pass is set up before the first one is configured; then each is configured and
    // executed in turn, and cleanup waits for the last. The camera hooks enclose the passes, and
    // the pipeline events enclose the hooks. The disabled hook leaves no entry.
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "begin", "hook.precull", "hook.prerender", "first.setup", "second.setup", "late.setup",
                         "first.configure", "first.execute", "second.configure", "second.execute", "late.configure",
                         "late.execute", "first.cleanup", "second.cleanup", "late.cleanup", "hook.postrender", "end"}));
    EXPECT_EQ(Camera::current(), nullptr);

    const ScriptableRenderContext& frame = Pipeline::lastFrame();
    EXPECT_TRUE(frame.liveTemporaries().empty());
    const auto& log = frame.FrameLog(cam);
    ASSERT_EQ(log.size(), 9u); // 3 gets, 3 blits, 3 releases
    // The gets from OnCameraSetup fill indices 0 to 2, so index 3 is the blit of the first pass to
    // execute.
    auto* blit = std::get_if<cmd::Blit>(&log[3]);
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->dest.name, "first");
    EXPECT_EQ(blit->material, nullptr);
    EXPECT_EQ(CommandBufferPool::outstanding(), 0);

    // An inactive feature adds no passes, but events and camera callbacks still come.
    feature->SetActive(false);
    g_log.clear();
    player.Step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"begin", "hook.precull", "hook.prerender", "hook.postrender", "end"}));
}

TEST_F(PipelineTest, MatricesFollowThePoseUntilSetAndReturnWhenReset) {
    Camera* cam = MakeCamera("cam", 0);
    cam->SetPosition({0, 0, -10});
    // Ten units straight ahead is view-space z = -10.
    EXPECT_NEAR(cam->worldToCameraMatrix().MultiplyPoint({0, 0, 0}).z, -10, 1e-5);
    // A quarter turn about y makes world +x the forward direction, so (10, 0, -10) lies ten units
    // ahead.
    cam->SetRotation(Quaternion::Euler(0, 90, 0));
    EXPECT_NEAR(cam->worldToCameraMatrix().MultiplyPoint({10, 0, -10}).z, -10, 1e-4);

    const Matrix4x4 automatic = cam->projectionMatrix();
    EXPECT_EQ(automatic, Matrix4x4::Perspective(60, 1920.0f / 1080.0f, 0.3f, 1000));
    cam->SetProjectionMatrix(Matrix4x4::identity());
    cam->SetWorldToCameraMatrix(Matrix4x4::identity());
    // A matrix set by hand must survive the new resolution; after the reset the aspect is worked
    // out afresh as 1000 / 1000 = 1.
    Screen::SetResolution(1000, 1000);
    EXPECT_TRUE(cam->projectionMatrix().isIdentity());
    cam->ResetProjectionMatrix();
    cam->ResetWorldToCameraMatrix();
    EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Perspective(60, 1, 0.3f, 1000));
    EXPECT_FALSE(cam->worldToCameraMatrix().isIdentity());

    // The pose is the object's transform, through its parents.
    GameObject* rig = GameObject::Create("rig");
    rig->transform()->SetPosition({5, 0, 0});
    rig->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    rig->transform()->SetLocalScale({2, 2, 2});
    cam->transform()->SetParent(rig->transform());
    cam->transform()->SetLocalPosition({0, 0, 1});
    cam->transform()->SetLocalRotation(Quaternion::identity());
    // Local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by the rig's 5, which
    // gives x = 7.
    EXPECT_NEAR(cam->position().x, 7, 1e-5);
    EXPECT_NEAR(cam->position().z, 0, 1e-5);
    cam->SetPosition({5, 0, 4}); // in the rig's space: two (scaled) units to its left
    // The offset from the rig is (0, 0, 4); turned back it is (-4, 0, 0), and divided by the scale
    // of 2 it gives x = -2.
    EXPECT_NEAR(cam->transform()->localPosition().x, -2, 1e-5);
    EXPECT_NEAR(cam->transform()->localPosition().z, 0, 1e-5);
    // Looking along the rig's forward (world +x): a point ten units ahead is view-space z = -10.
    EXPECT_NEAR(cam->worldToCameraMatrix().MultiplyPoint({15, 0, 4}).z, -10, 1e-4);
}

TEST_F(PipelineTest, HandlerRemovedDuringAnEventIsNotCalledAfterwards) {
    MakeCamera("cam", 0);
    int second = 0, calls = 0;
    // Captures second by reference, because that id is known only after the next Add. An event
    // that walked a copy of its handlers without checking for removals would give two calls.
    RenderPipelineManager::beginCameraRendering().Add([&](ScriptableRenderContext&, Camera*) {
        ++calls;
        RenderPipelineManager::beginCameraRendering().Remove(second);
    });
    second = RenderPipelineManager::beginCameraRendering().Add([&](ScriptableRenderContext&, Camera*) { ++calls; });
    Pipeline::RenderFrame();
    EXPECT_EQ(calls, 1);
}

} // namespace
