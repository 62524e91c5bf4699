/*
 * Renders whole frames through the pipeline and checks what the cloud shadow and blit features
 * recorded for each camera. A test puts features into an asset, makes that asset active, creates
 * cameras and renders; the results are then read from the last frame's log and its list of
 * executed buffers. Settings are changed between frames on the same feature object, so the next
 * frame must pick them up. The active asset is static state shared by the tests, and the fixture
 * clears it after each one.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Pipeline.h"
#include "render/BlitRenderFeature.h"
#include "render/FakeCloudShadowFeature.h"
#include "support/RenderFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using namespace engine::render;
using render_test::Commands;

namespace {

class CloudShadowAndBlitTest : public ::testing::Test {
protected:
    // This runs before the fixture's members are destroyed, so the asset is dropped while `player`
    // still exists.
    void TearDown() override { Pipeline::SetActiveAsset(nullptr); }
    // A fresh asset holding just this feature replaces the active one, so no other feature adds
    // commands to the log.
    void Use(std::shared_ptr<ScriptableRendererFeature> feature) {
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(std::move(feature));
        Pipeline::SetActiveAsset(asset);
    }
    static Camera* NewCamera(CameraType type, float depth) {
        auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
        cam->SetCameraType(type);
        cam->SetDepth(depth);
        return cam;
    }
    // Tells whether a pass ran for the camera at all, which counting draws can't: a pass may take
    // its buffer and record nothing into it.
    static bool TookBuffer(const Camera* cam, const std::string& name) {
        const auto& names = Pipeline::lastFrame().ExecutedBuffers(cam);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // As a member it is built before the test body runs, so it is in place when the cameras are
    // created.
    Player player{std::make_shared<ManualClock>()};
};

TEST_F(CloudShadowAndBlitTest, CloudSquareDrawsForEveryCameraButPreviewsAndHiddenSceneViews) {
    auto feature = std::make_shared<FakeCloudShadowFeature>();
    auto mat = render_test::MakeMaterial("cloud", 1);
    feature->fakeCloudShadowSetting.fakeCloudShadowMat = mat;
    Use(feature);
    Camera* game = NewCamera(CameraType::Game, 0);
    Camera* reflection = NewCamera(CameraType::Reflection, 1);
    Camera* preview = NewCamera(CameraType::Preview, 2);
    Camera* sceneView = NewCamera(CameraType::SceneView, 3);
    Pipeline::RenderFrame();

    const auto draws = Commands<cmd::DrawMesh>(Pipeline::lastFrame().FrameLog(game));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].material, mat);
    EXPECT_EQ(draws[0].submesh, 0);
    EXPECT_EQ(draws[0].pass, 0);
    EXPECT_TRUE(draws[0].matrix.isIdentity());
    const Mesh* mesh = draws[0].mesh;
    ASSERT_EQ(mesh, FakeCloudShadowFeature::SharedMeshForTest());
    // The default square is 250 wide and centred on the origin in the XZ plane, so its corners lie
    // at plus and minus 125.
    EXPECT_EQ(mesh->vertices(), (std::vector<Vector3>{{-125, 0, -125}, {125, 0, -125}, {-125, 0, 125}, {125, 0, 125}}));
    EXPECT_EQ(mesh->uv(), (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    // The two triangles share the edge between vertices 1 and 2 and wind the same way. Reversing
    // just one would turn half of the square to face the other side.
    EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(Commands<cmd::BeginSample>(Pipeline::lastFrame().FrameLog(game))[0].name, "FakeCloudShadowPass");
    EXPECT_EQ(Commands<cmd::DrawMesh>(Pipeline::lastFrame().FrameLog(reflection)).size(), 1u);
    // No buffer means the pass was not run for this camera, a stronger result than an empty list
    // of draws.
    EXPECT_FALSE(TookBuffer(preview, "FakeCloudShadowPass"));
    EXPECT_FALSE(TookBuffer(sceneView, "FakeCloudShadowPass"));

    // Moving the square keeps the mesh; a new size rebuilds it; scene views draw on request.
    feature->fakeCloudShadowSetting.meshWorldPosition = {0, 10, 0};
    // This flag is what lets the scene view draw; the same camera took no buffer in the first
    // frame.
    feature->fakeCloudShadowSetting.debugMesh = true;
    Pipeline::RenderFrame();
    const auto moved = Commands<cmd::DrawMesh>(Pipeline::lastFrame().FrameLog(game));
    EXPECT_EQ(moved[0].mesh, mesh);
    // Row 1, column 3 holds the Y translation. The position travels in the matrix, which is why
    // the mesh can be kept.
    EXPECT_EQ(moved[0].matrix(1, 3), 10);
    EXPECT_EQ(Commands<cmd::DrawMesh>(Pipeline::lastFrame().FrameLog(sceneView)).size(), 1u);
    feature->fakeCloudShadowSetting.meshSize = 10;
    Pipeline::RenderFrame();
    // Vertex 3 is the corner at +X and +Z, half the size from the centre: 10 / 2 = 5.
    EXPECT_EQ(Commands<cmd::DrawMesh>(Pipeline::lastFrame().FrameLog(game))[0].mesh->vertices()[3], (Vector3{5, 0, 5}));

    // Without a material the pass is left out entirely, so even its buffer is missing.
    feature->fakeCloudShadowSetting.fakeCloudShadowMat = nullptr;
    Pipeline::RenderFrame();
    EXPECT_FALSE(TookBuffer(game, "FakeCloudShadowPass"));
}

TEST_F(CloudShadowAndBlitTest, BlitCopiesItsSourceOntoTheActiveTarget) {
    auto feature = std::make_shared<BlitRenderFeature>();
    Use(feature);
    Camera* cam = NewCamera(CameraType::Game, 0);
    // Each call renders a new frame and returns that frame's blits, so a setting must be changed
    // before the call that is to show it.
    auto blits = [&] {
        Pipeline::RenderFrame();
        EXPECT_TRUE(TookBuffer(cam, "BlitRenderPass")); // also when it copies nothing
        return Commands<cmd::Blit>(Pipeline::lastFrame().FrameLog(cam));
    };
    EXPECT_TRUE(blits().empty()); // global texture with no name

    feature->setting.globalTextureName = "_SceneTex";
    auto b = blits();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].source.name, "_SceneTex");
    EXPECT_EQ(b[0].dest, RenderTargetIdentifier::CurrentActive());
    // A null material marks a plain copy.
    EXPECT_EQ(b[0].material, nullptr);

    auto mat = render_test::MakeMaterial("blit", 2);
    feature->setting.blitMat = mat;
    // The global name is still "_SceneTex" here, so the empty result also shows that a missing
    // render texture doesn't fall back to the global one.
    feature->setting.sourceTextureFrom = BlitRenderPassSetting::SourceTextureFrom::RenderTextureObject;
    EXPECT_TRUE(blits().empty()); // no render texture, even with a material
    auto rt = std::make_shared<RenderTexture>("rt", 64, 64);
    feature->setting.renderTextureObject = rt;
    b = blits();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].source, rt->identifier());
    EXPECT_EQ(b[0].material, mat);
    EXPECT_EQ(b[0].pass, -1);

    feature->setting.blitMat = nullptr; // a render texture without a material: a plain copy of it
    b = blits();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].source, rt->identifier());
    EXPECT_EQ(b[0].dest, RenderTargetIdentifier::CurrentActive());
    EXPECT_EQ(b[0].material, nullptr);
}

TEST_F(CloudShadowAndBlitTest, PassesRunAtTheInjectionPointsTheirSettingsGaveAtCreation) {
    auto cloud = std::make_shared<FakeCloudShadowFeature>();
    // The material is needed for the cloud pass to take a buffer, and so to appear in the order
    // checked below.
    cloud->fakeCloudShadowSetting.fakeCloudShadowMat = render_test::MakeMaterial("cloud", 1);
    auto blit = std::make_shared<BlitRenderFeature>();
    blit->setting.globalTextureName = "_SceneTex";
    auto asset = std::make_shared<RenderPipelineAsset>();
    asset->AddRendererFeature(cloud); // 500, listed first
    asset->AddRendererFeature(blit);  // 450
    Pipeline::SetActiveAsset(asset);
    Camera* cam = NewCamera(CameraType::Game, 0);
    Pipeline::RenderFrame();
    // The lower injection point runs first, 450 before 500, although the asset lists the cloud
    // feature first. Comparing the whole list also rules out further buffers for this camera.
    EXPECT_EQ(Pipeline::lastFrame().ExecutedBuffers(cam), (std::vector<std::string>{"BlitRenderPass", "FakeCloudShadowPass"}));
}

} // namespace
