/*
 * Renders frames with a mirrored camera and a plain one, then checks the projection matrix and the
 * global culling flag that the mirror leaves behind. A probe pass, added through the active
 * pipeline asset, notes the flag while a camera's passes run, and the bridge's display switch
 * reads a fixture member that a test can change between frames. The mirror acts on the pipeline's
 * begin and end events. The culling flag, the event lists and the bridge are global, so they are
 * reset around each scene.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Pipeline.h"
#include "engine/render/RenderPipelineManager.h"
#include "host/bridge/GlobalBridge.h"
#include "render/MirrorFlipCamera.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

// Records whether culling was inverted while each camera's passes ran; then runs its action, if any.
struct CullingProbe : ScriptableRenderPass {
    std::map<Camera*, bool> inverted;
    std::function<void(Camera*)> action;
    void Execute(ScriptableRenderContext&, RenderingData& data) override {
        // Noted before the action runs, since an action may disable the mirror or destroy the
        // camera and so change the flag.
        inverted[data.cameraData.camera] = GL::invertCulling();
        if (action) action(data.cameraData.camera);
    }
};
struct ProbeFeature : ScriptableRendererFeature {
    CullingProbe pass;
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer& r, RenderingData&) override { r.EnqueuePass(&pass); }
};

class MirrorFlipCameraTest : public ::testing::Test {
public: // the rows arrange the scene

    void SetUp() override {
        // The getter reads arab at the time of the call, so a test switches the display by
        // assigning the member. It captures the fixture, which is why TearDown takes it out again.
        GlobalBridge::ArabDisplay.SetData([this] { return arab; }, nullptr);
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(feature);
        Pipeline::SetActiveAsset(asset);
        GameObject* go = GameObject::Create("mirrored");
        cam = go->AddComponent<Camera>();
        mirror = go->AddComponent<MirrorFlipCamera>();
        other = GameObject::Create("other")->AddComponent<Camera>();
        // Meant to render after the mirrored camera, so culling left inverted shows up in this
        // camera's probe entry.
        other->SetDepth(1);
    }
    void TearDown() override {
        GlobalBridge::ArabDisplay.SetData(nullptr, nullptr);
        Pipeline::SetActiveAsset(nullptr);
        GL::SetInvertCulling(false);
        RenderPipelineManager::beginCameraRendering().Clear();
        RenderPipelineManager::endCameraRendering().Clear();
    }
    Matrix4x4 Automatic() const { return Matrix4x4::Perspective(60, cam->aspect(), 0.3f, 1000); }

    bool arab = true;
    std::shared_ptr<ProbeFeature> feature = std::make_shared<ProbeFeature>();
    Player player{std::make_shared<ManualClock>()};
    Camera* cam = nullptr;
    Camera* other = nullptr;
    MirrorFlipCamera* mirror = nullptr;
};

TEST_F(MirrorFlipCameraTest, MirrorsWhileArabDisplayIsOnAndRestoresOnce) {
    // Scaling x by -1 on the right side negates the first column of the projection, which turns
    // the image left to right.
    const Matrix4x4 flipped = Automatic() * Matrix4x4::Scale({-1, 1, 1});
    cam->SetWorldToCameraMatrix(Matrix4x4::identity());
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(), flipped);
    EXPECT_FALSE(cam->worldToCameraMatrix().isIdentity()); // reset to automatic
    EXPECT_TRUE(feature->pass.inverted[cam]);
    EXPECT_FALSE(feature->pass.inverted[other]);
    EXPECT_FALSE(GL::invertCulling());

    // It keeps mirroring every frame while on, from the automatic matrix each time.
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(), flipped);

    arab = false;
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(), Automatic());
    EXPECT_FALSE(feature->pass.inverted[cam]);

    // After the one restore the step leaves the camera alone.
    const Matrix4x4 custom = Matrix4x4::Scale({2, 2, 2});
    // A matrix set by hand shows whether the restore is repeated: a second reset would replace it
    // with the automatic one.
    cam->SetProjectionMatrix(custom);
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(), custom);

    // Switching on again starts from the automatic matrix, so the scale of 2 does not get into the
    // result.
    arab = true;
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(), flipped);
}

TEST_F(MirrorFlipCameraTest, SwitchedOffMirrorNeverFlipsOrInvertsCulling) {
    // The display switch is still on here, so this flag alone has to hold the mirror back.
    mirror->flipHorizontal = false;
    const Matrix4x4 custom = Matrix4x4::Scale({2, 2, 2});
    cam->SetProjectionMatrix(custom);
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(), custom);
    EXPECT_FALSE(feature->pass.inverted[cam]);
}

TEST_F(MirrorFlipCameraTest, EventsForAnotherCameraLeaveItsStateAlone) {
    ScriptableRenderContext context;
    // Begin would set the flag and end would clear it, so starting from true exposes an end event
    // that is wrongly taken as the mirror's own.
    GL::SetInvertCulling(true);
    RenderPipelineManager::beginCameraRendering().Invoke(context, other);
    RenderPipelineManager::endCameraRendering().Invoke(context, other);
    EXPECT_EQ(cam->projectionMatrix(), Automatic());
    EXPECT_TRUE(GL::invertCulling());

    // The engine's own callbacks of its camera take the same path as the pipeline's events.
    GL::SetInvertCulling(false);
    cam->SendPreCull();
    cam->SendPreRender();
    EXPECT_EQ(cam->projectionMatrix(), Automatic() * Matrix4x4::Scale({-1, 1, 1}));
    EXPECT_TRUE(GL::invertCulling());
    cam->SendPostRender();
    EXPECT_FALSE(GL::invertCulling());

    // Disabled, it no longer listens to the pipeline.
    mirror->SetEnabled(false);
    EXPECT_EQ(RenderPipelineManager::beginCameraRendering().Count(), 0u);
    EXPECT_EQ(RenderPipelineManager::endCameraRendering().Count(), 0u);
}

// Whatever ends the mirrored camera's rendering early, the culling it inverted is put back before any
// other camera renders: at its end-camera-rendering, or when the mirror itself goes.
TEST_F(MirrorFlipCameraTest, TheInvertedCullingIsPutBackWhenItsCameraGoesMidFrame) {
    struct Row {
        const char* name;
        std::function<void(MirrorFlipCameraTest&)> arrange;
    };
    // The action is captured by value because it is called after this helper has returned; the
    // fixture outlives the frame and is captured by reference.
    const auto inBegin = [](MirrorFlipCameraTest& t, std::function<void()> action) {
        RenderPipelineManager::beginCameraRendering().Add([&t, action](ScriptableRenderContext&, Camera* c) {
            if (c == t.cam) action();
        });
    };
    const auto inPass = [](MirrorFlipCameraTest& t, std::function<void()> action) {
        t.feature->pass.action = [&t, action](Camera* c) {
            if (c == t.cam) action();
        };
    };
    const std::vector<Row> rows = {
        {"begin-camera-rendering destroys its object",
         [&](auto& t) { inBegin(t, [&t] { Object::DestroyImmediate(t.cam->gameObject()); }); }},
        {"begin-camera-rendering destroys the camera component alone",
         [&](auto& t) { inBegin(t, [&t] { Object::DestroyImmediate(t.cam); }); }},
        {"a pass destroys its object",
         [&](auto& t) { inPass(t, [&t] { Object::DestroyImmediate(t.cam->gameObject()); }); }},
        {"a pass destroys the camera component alone",
         [&](auto& t) { inPass(t, [&t] { Object::DestroyImmediate(t.cam); }); }},
        {"a pass disables the mirror", [&](auto& t) { inPass(t, [&t] { t.mirror->SetEnabled(false); }); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // gtest has already run SetUp once, so each row first takes that state down. The probe is
        // replaced before SetUp puts it into the new asset, which drops the last row's action and
        // notes.
        TearDown();
        feature = std::make_shared<ProbeFeature>();
        SetUp();
        row.arrange(*this);
        Pipeline::RenderFrame();
        EXPECT_FALSE(feature->pass.inverted[other]);
        EXPECT_FALSE(GL::invertCulling());
        Pipeline::RenderFrame();
        EXPECT_FALSE(feature->pass.inverted[other]);
        // The Player is shared by the rows, so cameras left in its scene would render again in the
        // next row.
        for (GameObject* go : SceneManager::GetActiveScene()->GetRootGameObjects()) Object::DestroyImmediate(go);
    }
}

} // namespace
