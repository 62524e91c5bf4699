/*
 * Drives Common_RenderFeature from its components through to the commands a frame records. A
 * component registers an entry for its camera when it is enabled, the feature in the active
 * pipeline asset turns entries into passes while a frame renders, and the tests then read the
 * camera's frame log, the names of its executed buffers and the sizes of the registries. Those
 * registries are static and outlive a single test, so the fixture clears them before and after
 * each one. A probe effect writes its hooks and actions to a shared list of calls, which lets the
 * tests check their order.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Pipeline.h"
#include "engine/render/Screen.h"
#include "render/CommonRender_GrabScreen.h"
#include "render/CommonRender_RenderObject.h"
#include "render/CommonRender_ScreenBloom.h"
#include "render/CommonRender_ScreenEffect.h"
#include "render/Common_RenderFeature.h"
#include "support/RenderFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace engine;
using namespace engine::render;
using render_test::Commands;

namespace {

// Records which effect ran and what the pass offered it.
struct ProbeEffect : CommonRender_ScreenEffect {
    std::string tag;
    // Not owned. It must be set before the component is first enabled, because the hooks
    // dereference it without a check.
    std::vector<std::string>* calls = nullptr;
    int width = 0, height = 0;
    void OnAddCamera() override { calls->push_back(tag + ".add"); }
    void OnRemoveCamera() override { calls->push_back(tag + ".remove"); }
    // Requests only the pass's first temporary, so a test can tell what the pass releases by
    // itself from what the effect made. Without onAction, width and height keep the screen size
    // the pass offered; with it, width is overwritten from state.
    void RenderAction(CommandBuffer& cmd, RenderingData&, ScreenEffect_RenderPass& pass) override {
        calls->push_back(tag + ".action");
        width = pass.screenWidth;
        height = pass.screenHeight;
        cmd.GetTemporaryRT(pass.tempRT.name, 4, 4);
        cmd.Blit(pass.rtSource, pass.tempRT);
        if (!onAction) return;
        onAction();
        width = *state; // its own state, after the action: it must still be whole
    }
    // Optional. It runs in the middle of RenderAction and may destroy this very effect, its camera
    // or another component.
    std::function<void()> onAction;
    // Held on the heap so that reading it after onAction depends on the effect's destructor not
    // having run yet.
    std::unique_ptr<int> state = std::make_unique<int>(0);
};

// Members are destroyed in reverse order: the player goes first and can still append to calls
// through the hooks. TearDown runs before either of them goes.
class CommonRenderFeatureTest : public ::testing::Test {
public: // the rows arrange the scene

    // The registries are emptied before the asset becomes active, so the first frame sees only
    // what the test registers.
    void SetUp() override {
        Common_RenderFeature::Clear();
        Screen::SetResolution(1920, 1080);
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(std::make_shared<Common_RenderFeature>());
        Pipeline::SetActiveAsset(asset);
    }
    void TearDown() override {
        Pipeline::SetActiveAsset(nullptr);
        Common_RenderFeature::Clear();
    }
    static Camera* NewCamera(float depth = 0) {
        auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
        cam->SetDepth(depth);
        return cam;
    }
    // A component that has not been enabled yet, so that its fields can be set first.
    template <class T>
    static T* AddDisabled(Camera* cam) {
        // Adding to an inactive object keeps the component from enabling at once. It is switched
        // off before the object comes back, so reactivation does not enable it either and the test
        // chooses the moment of registration.
        cam->gameObject()->SetActive(false);
        T* c = cam->gameObject()->AddComponent<T>();
        c->SetEnabled(false);
        cam->gameObject()->SetActive(true);
        return c;
    }
    // Renders all cameras but returns the log of one. The tests finish with one log before they
    // render the next frame.
    static const std::vector<RenderCommand>& Frame(Camera* cam) {
        Pipeline::RenderFrame();
        return Pipeline::lastFrame().FrameLog(cam);
    }

    // A camera with a component of every kind, each registered.
    Camera* NewCameraWithEveryKind() {
        Camera* cam = NewCamera();
        // The object stays inactive until the probe's tag and calls are set; OnAddCamera would
        // otherwise run with a null calls.
        cam->gameObject()->SetActive(false);
        cam->gameObject()->AddComponent<CommonRender_GrabScreen>()->isRenderObject = true;
        cam->gameObject()->AddComponent<CommonRender_ScreenBloom>();
        cam->gameObject()->AddComponent<CommonRender_RenderObject>();
        auto* effect = cam->gameObject()->AddComponent<ProbeEffect>();
        effect->tag = "effect";
        effect->calls = &calls;
        cam->gameObject()->SetActive(true);
        return cam;
    }
    // The order is grab, bloom, objects, effect, so {1, 1, 1, 1} means one entry of each kind. The
    // objects count is 1 for a camera from NewCameraWithEveryKind even though its grab component
    // asks for objects too.
    static std::vector<size_t> RegistrySizes() {
        return {Common_RenderFeature::cam2GrabScreen.size(), Common_RenderFeature::cam2ScreenBloom.size(),
                Common_RenderFeature::RenderObjectPassCount(), Common_RenderFeature::cam2ScreenEffect.size()};
    }

    std::vector<std::string> calls; // before the player, whose shutdown still runs the effects' hooks
    Player player{std::make_shared<ManualClock>()};
};

// The baseline for the other tests, which take an empty log as proof that a camera has no entry
// left.
TEST_F(CommonRenderFeatureTest, UnregisteredCameraGetsNothing) {
    Camera* cam = NewCamera();
    EXPECT_TRUE(Frame(cam).empty());
}

TEST_F(CommonRenderFeatureTest, GrabPassCopiesTheFrameAtHalfScreenSize) {
    // Odd on both sides to pin the rounding: 1081 / 2 gives 540 and 721 / 2 gives 360, both
    // rounded down.
    Screen::SetResolution(1081, 721);
    Camera* cam = NewCamera();
    cam->gameObject()->AddComponent<CommonRender_GrabScreen>();
    const auto& log = Frame(cam);
    const auto gets = Commands<cmd::GetTemporaryRT>(log);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].name, "_GrabPassTexture");
    EXPECT_EQ(gets[0].descriptor, (RenderTextureDescriptor{540, 360, RenderTextureFormat::Default, 0, 1}));
    EXPECT_EQ(gets[0].filter, FilterMode::Point);
    const auto globals = Commands<cmd::SetGlobalTexture>(log);
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_EQ(globals[0].name, "_GrabPassTexture");
    const auto blits = Commands<cmd::Blit>(log);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].source, RenderTargetIdentifier::CameraTarget());
    EXPECT_EQ(blits[0].dest.name, "_GrabPassTexture");
    // No material: the grab is a plain copy of the camera target.
    EXPECT_EQ(blits[0].material, nullptr);
    EXPECT_EQ(Pipeline::lastFrame().ExecutedBuffers(cam),
              (std::vector<std::string>{"", "grab pass", ""})); // set-up, execute, clean-up
    EXPECT_TRUE(Commands<cmd::DrawRenderers>(log).empty());
    EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());
}

TEST_F(CommonRenderFeatureTest, GrabWithObjectsPassRunsItAtItsOwnInjectionPoint) {
    Camera* cam = NewCamera();
    // Added disabled because the settings have to be in place when enabling registers them.
    auto* grab = AddDisabled<CommonRender_GrabScreen>(cam);
    grab->isRenderObject = true;
    grab->renderSetting.Event = RenderPassEvent::AfterRenderingOpaques;
    grab->renderSetting.filterSettings.PassNames = {"Outline"};
    grab->renderSetting.overrideDepthState = true;
    grab->renderSetting.enableWrite = false;
    grab->SetEnabled(true);
    // The test never sets this tag; it has this value once the component is enabled, and the
    // profiler sample below carries it.
    EXPECT_EQ(grab->renderSetting.passTag, "GrabRenderPass");

    const auto& log = Frame(cam);
    // Two commands come before the sample at index 2, and the copy is at index 5. With equal
    // events further down, the copy moves to index 2 and the sample to 3, so the same two commands
    // still lead.
    ASSERT_EQ(log.size(), 7u);
    // The objects pass (300) runs before the grab copy (500) although it was enqueued after it.
    const auto draws = Commands<cmd::DrawRenderers>(log);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].passNames, (std::vector<std::string>{"Outline"}));
    EXPECT_TRUE(std::holds_alternative<cmd::BeginSample>(log[2]));
    EXPECT_EQ(std::get<cmd::BeginSample>(log[2]).name, "GrabRenderPass");
    EXPECT_TRUE(std::holds_alternative<cmd::Blit>(log[5]));

    // At equal points the grab pass goes first, as enqueued.
    grab->SetEnabled(false);
    // Changed between disabling and enabling, so that the new registration picks it up.
    grab->grabPassEvent = RenderPassEvent::AfterRenderingOpaques;
    grab->SetEnabled(true);
    const auto& log2 = Frame(cam);
    EXPECT_TRUE(std::holds_alternative<cmd::Blit>(log2[2]));
    EXPECT_TRUE(std::holds_alternative<cmd::BeginSample>(log2[3]));
}

// A camera has one screen-effect entry. Enabling b replaces a's entry without calling a's removal
// hook.
TEST_F(CommonRenderFeatureTest, LastScreenEffectWinsAndDisablingEitherRemovesIt) {
    Camera* cam = NewCamera();
    Screen::SetResolution(800, 600);
    auto* a = AddDisabled<ProbeEffect>(cam);
    a->tag = "a";
    a->calls = &calls;
    auto* b = AddDisabled<ProbeEffect>(cam);
    b->tag = "b";
    b->calls = &calls;
    a->SetEnabled(true);
    b->SetEnabled(true);
    const auto& log = Frame(cam);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.add", "b.add", "b.action"}));
    // The probe has no onAction here, so these are still the full screen dimensions the pass
    // handed over, not halved as for the grab.
    EXPECT_EQ(b->width, 800);
    EXPECT_EQ(b->height, 600);
    EXPECT_EQ(Commands<cmd::ReleaseTemporaryRT>(log).size(), 2u); // "temp" and "temp2", whatever was made
    EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());

    calls.clear();
    // Removal goes by camera, not by effect: disabling a takes out the entry b had placed. Nothing
    // is drawn although b is still enabled, and only a's hook runs.
    a->SetEnabled(false);
    EXPECT_TRUE(Frame(cam).empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"a.remove"}));
}

// The pass, which lives with the pipeline asset, keeps no action past its frame: what a removed action
// captured goes with its entry.
TEST_F(CommonRenderFeatureTest, TheScreenEffectPassKeepsNoActionPastItsFrame) {
    Camera* cam = NewCamera();
    auto captured = std::make_shared<int>(0);
    Common_RenderFeature::AddCamera_ScreenEffect(
        cam, RenderPassEvent::AfterRenderingOpaques,
        [captured](CommandBuffer&, RenderingData&, ScreenEffect_RenderPass&) { ++*captured; });
    Frame(cam);
    EXPECT_EQ(*captured, 1);
    Common_RenderFeature::RemoveCamera_ScreenEffect(cam);
    // Only the test's own pointer is left. A copy of the action kept in the pass would hold the
    // count at 2 or more.
    EXPECT_EQ(captured.use_count(), 1);
}

TEST_F(CommonRenderFeatureTest, ObjectsComponentRegistersOnEnableAndOnSetPassNames) {
    Camera* cam = NewCamera();
    auto* objects = AddDisabled<CommonRender_RenderObject>(cam);
    // The names are remembered even though nothing registers; the pass made on enable below
    // carries "Early".
    objects->SetPassNames({"Early"}); // no camera found yet: nothing
    EXPECT_EQ(Common_RenderFeature::RenderObjectPassOf(cam), nullptr);

    objects->filterSetting.LayerMask = 1 << 5;
    // A value between the named points: the pass must keep 350 as it is, not snap to a neighbour.
    objects->renderEvent = static_cast<RenderPassEvent>(350);
    objects->SetEnabled(true);
    RenderObjectsPass* pass = Common_RenderFeature::RenderObjectPassOf(cam);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->profilerTag(), RenderObjectsSettings{}.passTag);
    EXPECT_EQ(static_cast<int>(pass->renderPassEvent()), 350);
    EXPECT_EQ(pass->layerMask(), 1 << 5);
    EXPECT_EQ(pass->shaderTags(), (std::vector<std::string>{"Early"}));
    EXPECT_FALSE(pass->depthOverridden());

    objects->SetEnabled(false);
    EXPECT_EQ(Common_RenderFeature::RenderObjectPassOf(cam), nullptr);
    objects->SetPassNames({"Late"}); // found its camera before: registers even while disabled
    ASSERT_NE(Common_RenderFeature::RenderObjectPassOf(cam), nullptr);
    EXPECT_EQ(Common_RenderFeature::RenderObjectPassOf(cam)->shaderTags(), (std::vector<std::string>{"Late"}));
    EXPECT_EQ(Commands<cmd::DrawRenderers>(Frame(cam)).size(), 1u);

    // Empties the registries behind the component's back; enabling it afterwards must still make a
    // new entry.
    Common_RenderFeature::Clear();
    EXPECT_TRUE(Frame(cam).empty());
    objects->SetEnabled(true);
    EXPECT_NE(Common_RenderFeature::RenderObjectPassOf(cam), nullptr);
}

TEST_F(CommonRenderFeatureTest, DestroyingACameraRemovesEveryEntryOfItsComponents) {
    for (bool immediate : {false, true}) {
        calls.clear();
        Camera* cam = NewCameraWithEveryKind();
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{1, 1, 1, 1}));
        if (immediate) {
            Object::DestroyImmediate(cam->gameObject());
        } else {
            Object::Destroy(cam->gameObject());
            // Destroy waits for the end of the frame, so a step is needed before the entries are
            // gone.
            player.Step();
        }
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{0, 0, 0, 0})) << immediate;
        EXPECT_EQ(calls, (std::vector<std::string>{"effect.add", "effect.remove"}));
    }
}

// The camera component going alone (its object stays): every kind's entry leaves with it and the effect's
// removal hook runs; the components let go of it and find a new camera at their next enable.
TEST_F(CommonRenderFeatureTest, DestroyingTheCameraComponentAloneTakesBackEveryEntry) {
    for (bool immediate : {true, false}) {
        SCOPED_TRACE(immediate);
        // Drops the removal that destroying the object at the end of the previous round recorded.
        calls.clear();
        Camera* cam = NewCameraWithEveryKind();
        GameObject* go = cam->gameObject();
        if (immediate) {
            Object::DestroyImmediate(cam);
        } else {
            Object::Destroy(cam);
            player.Step();
        }
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{0, 0, 0, 0}));
        EXPECT_EQ(calls, (std::vector<std::string>{"effect.add", "effect.remove"}));

        go->SetActive(false); // nothing more to take back
        go->SetActive(true);  // and no camera to register with
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{0, 0, 0, 0}));
        // Adding a camera to an active object registers nothing by itself; the components look for
        // one when they are next enabled, hence the toggle.
        go->AddComponent<Camera>();
        go->SetActive(false);
        go->SetActive(true);
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{1, 1, 1, 1}));
        // Still a single "effect.remove": neither toggle took back an entry that had already left
        // with the old camera.
        EXPECT_EQ(calls, (std::vector<std::string>{"effect.add", "effect.remove", "effect.add"}));
        Object::DestroyImmediate(go);
    }
}

// A screen effect's action destroys something while the pipeline runs its camera's passes; the objects pass
// (after it) belongs to a registry entry that the destruction removes. The row's log: the hooks, the
// buffers the camera executed, and the entries left.
TEST_F(CommonRenderFeatureTest, WhatAnEffectsActionDestroysIsNotFreedUnderThePipeline) {
    struct Row {
        const char* name;
        std::function<void(CommonRenderFeatureTest&, Camera*)> destroy;
        std::vector<std::string> calls, buffers;
        // Objects passes first, then screen effects, as counted after the frame.
        std::vector<size_t> entries;
    };
    // When the camera goes, the objects pass no longer runs, but the unnamed clean-up buffer still
    // does. When only the effect goes, the objects pass runs and keeps its entry, giving {1, 0}.
    const std::vector<Row> rows = {
        {"the camera's object", [](auto&, Camera* cam) { Object::DestroyImmediate(cam->gameObject()); },
         {"effect.action", "effect.remove"}, {"Screen Effect", ""}, {0, 0}},
        {"the camera component alone", [](auto&, Camera* cam) { Object::DestroyImmediate(cam); },
         {"effect.action", "effect.remove"}, {"Screen Effect", ""}, {0, 0}},
        {"the effect itself",
         [](auto&, Camera* cam) { Object::DestroyImmediate(cam->gameObject()->GetComponent<ProbeEffect>()); },
         {"effect.action", "effect.remove"}, {"Screen Effect", "RenderObjectsFeature", ""}, {1, 0}},
        {"the objects component",
         [](auto&, Camera* cam) {
             // The entry leaves at once, yet its pass was already queued for this frame and still
             // executes. The effect is untouched, so its entry stays and no removal hook runs: {0,
             // 1}.
             Object::DestroyImmediate(cam->gameObject()->GetComponent<CommonRender_RenderObject>());
         },
         {"effect.action"}, {"Screen Effect", "RenderObjectsFeature", ""}, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera* cam = NewCamera();
        cam->gameObject()->SetActive(false);
        // Places the objects pass after the effect, so it is still waiting when the action
        // destroys something.
        cam->gameObject()->AddComponent<CommonRender_RenderObject>()->renderEvent =
            RenderPassEvent::AfterRenderingTransparents;
        auto* effect = cam->gameObject()->AddComponent<ProbeEffect>();
        effect->tag = "effect";
        effect->calls = &calls;
        effect->onAction = [this, cam, &row] { row.destroy(*this, cam); };
        cam->gameObject()->SetActive(true);
        // Forgets the "effect.add" from activation; the rows list only what happens during the
        // frame.
        calls.clear();

        Pipeline::RenderFrame();
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(Pipeline::lastFrame().ExecutedBuffers(cam), row.buffers);
        EXPECT_EQ((std::vector<size_t>{Common_RenderFeature::RenderObjectPassCount(),
                                       Common_RenderFeature::cam2ScreenEffect.size()}),
                  row.entries);
        EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());
        // Goes through the scene's roots instead of using cam, which the first row has already
        // destroyed. Effects that survived run their removal hook here, and the next row's clear
        // drops that call.
        for (GameObject* go : SceneManager::GetActiveScene()->GetRootGameObjects()) Object::DestroyImmediate(go);
        Common_RenderFeature::Clear();
    }
}

// Each load replaces the scene's camera with a new one. Entries that stayed behind for old cameras
// would make the sizes grow with the load count.
TEST_F(CommonRenderFeatureTest, SceneReloadsLeaveOneEntryPerKind) {
    SceneManager::RegisterScene("Level", [this] { NewCameraWithEveryKind(); });
    for (int load = 0; load < 10; ++load) {
        SceneManager::LoadScene("Level");
        // The load takes effect during the step, so the sizes are read after it.
        player.Step();
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{1, 1, 1, 1})) << load;
    }
}

TEST_F(CommonRenderFeatureTest, RegistriesIgnoreAMissingCameraAndAreKeyedPerCamera) {
    Common_RenderFeature::AddCamera_GrabScreen(nullptr, RenderPassEvent::AfterRenderingTransparents, nullptr);
    Common_RenderFeature::AddCamera_ScreenEffect(nullptr, RenderPassEvent::AfterRenderingTransparents, {});
    EXPECT_TRUE(Common_RenderFeature::cam2GrabScreen.empty());
    EXPECT_TRUE(Common_RenderFeature::cam2ScreenEffect.empty());

    Camera* one = NewCamera(0);
    Camera* two = NewCamera(1);
    // With null as the last argument the entry yields the grab copy alone, which is the one blit
    // counted below.
    Common_RenderFeature::AddCamera_GrabScreen(one, RenderPassEvent::AfterRenderingTransparents, nullptr);
    Common_RenderFeature::RemoveCamera_GrabScreen(two); // no entry: nothing
    Pipeline::RenderFrame();
    EXPECT_EQ(Commands<cmd::Blit>(Pipeline::lastFrame().FrameLog(one)).size(), 1u);
    EXPECT_TRUE(Pipeline::lastFrame().FrameLog(two).empty());
}

} // namespace
