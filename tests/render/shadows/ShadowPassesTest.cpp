/*
 * Runs whole frames through the pipeline with the prepare and render shadow features installed,
 * then checks the recorded commands. A test fills the scene with tagged casters, sets the static
 * switches and settings, calls Install(), and renders through Frame(), which returns the log of
 * the one camera. The prepare feature owns the slice manager, and a helper component carries that
 * manager to the screen-space pass, so tests that expect the screen pass call AddHelper() after
 * Install(). Scope() and Describe() turn part of a log into text lines, so that command order and
 * content can be compared in one go.
 */
#include "ShadowScene.h"

#include "engine/core/Debug.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/Light.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "render/shadows/PerObjectShadowHelper.h"
#include "render/shadows/PerObjectShadowPrepareFeature.h"
#include "render/shadows/PerObjectShadowRenderFeature.h"
#include "support/RenderFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace engine;
using namespace engine::render;
using render_test::Commands;

namespace {

// Texture names are matched as exact strings, both for the temporary targets and for the shader
// globals, which carry the same name in the expected scopes.
const std::string kAtlas = "_PerObjectShadowAtlas";
const std::string kScreen = "_ScreenSpaceShadowMap";

// The base class member `player` is constructed before the features declared here, and SetUp()
// runs after both. The features exist before they are installed, so a test can edit their settings
// first. The base TearDown() clears the active asset and the static switches, which would
// otherwise leak into the next test.
class ShadowPassesTest : public shadow_test::ShadowScene {
protected:
    void SetUp() override {
        // The base call registers the tags that Caster() and Object() assign, so it comes before
        // anything tagged is created.
        ShadowScene::SetUp();
        camera = GameObject::Create("camera")->AddComponent<Camera>();
        // The camera sits ten units back on z, so that casters placed around the origin are in
        // view and are not culled.
        camera->SetPosition({0, 0, -10});
        GameObject::Create("MainLight")->AddComponent<Light>();
        // The screen pass does nothing without this material, so it is set for all tests and taken
        // away again by the one that checks that case.
        render->perObjectShadowRenderSetting->renderMat = receiverMat;
    }
    // The screen-space feature is listed first; the passes still run by injection point.
    void Install() {
        // Activating the asset brings the features up. With UpdateMethod::OnInit that is the
        // moment when tagged objects are registered, so such casters must exist before this call.
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(render);
        asset->AddRendererFeature(prepare);
        Pipeline::SetActiveAsset(asset);
    }
    // The helper gets the manager that the prepare feature holds at the time of the call. Add it
    // after Install(), because a helper made without an active pipeline asset is not kept across
    // loads.
    PerObjectShadowHelper* AddHelper() {
        auto* helper = GameObject::Create("helper")->AddComponent<PerObjectShadowHelper>();
        helper->SetSliceManager(prepare->SliceManager());
        return helper;
    }
    const std::vector<RenderCommand>& Frame() {
        Pipeline::RenderFrame();
        // Checked after each rendered frame, so a pass that takes a command buffer from the pool
        // and does not give it back fails whichever test runs it, including those that end a pass
        // early.
        EXPECT_EQ(CommandBufferPool::outstanding(), 0);
        return Pipeline::lastFrame().FrameLog(camera);
    }
    // Looks at the last frame only, and at buffers submitted for this camera. A pass that was
    // skipped leaves no buffer under its name.
    static bool Executed(const Camera* cam, const std::string& buffer) {
        const auto& names = Pipeline::lastFrame().ExecutedBuffers(cam);
        return std::find(names.begin(), names.end(), buffer) != names.end();
    }
    static std::vector<cmd::GetTemporaryRT> Temporaries(const std::vector<RenderCommand>& log,
                                                        const std::string& name) {
        auto all = Commands<cmd::GetTemporaryRT>(log);
        // Filters a copy of the matching commands, so request order is kept and an empty result
        // means that the texture was not requested in that frame.
        std::erase_if(all, [&](const auto& t) { return t.name != name; });
        return all;
    }
    // The commands of one profiling scope, each written as a short line.
    static std::vector<std::string> Scope(const std::vector<RenderCommand>& log, const std::string& name) {
        std::vector<std::string> out;
        // The begin and end markers of the named scope are left out of the result. If the scope
        // occurs several times in the log, its parts are joined in order.
        bool inside = false;
        for (const auto& c : log) {
            // The name is part of the condition, so a differently named sample nested inside the
            // scope falls through to the last branch and shows up as an "other" line.
            if (auto* b = std::get_if<cmd::BeginSample>(&c); b && b->name == name)
                inside = true;
            else if (auto* e = std::get_if<cmd::EndSample>(&c); e && e->name == name)
                inside = false;
            else if (inside)
                out.push_back(Describe(c));
        }
        return out;
    }
    // Writes just enough to check order and identity; matrix and vector values are compared
    // separately by the tests. A draw reads as renderer, material, submesh and pass, so "draw hero
    // first 1 2" is submesh 1 with pass 2. An unlisted command type becomes "other" plus its
    // variant index, so an unexpected command breaks the comparison instead of vanishing.
    static std::string Describe(const RenderCommand& c) {
        std::ostringstream s;
        if (auto* v = std::get_if<cmd::SetViewport>(&c))
            s << "viewport " << v->rect.x << " " << v->rect.y << " " << v->rect.width << " "
              << v->rect.height;
        else if (auto* d = std::get_if<cmd::DrawRenderer>(&c))
            s << "draw " << d->renderer->Name() << " " << d->material->Name() << " " << d->submesh << " "
              << d->pass;
        else if (auto* m = std::get_if<cmd::SetGlobalMatrixArray>(&c))
            s << "matrices " << m->name << " " << m->values.size();
        else if (auto* t = std::get_if<cmd::SetGlobalTexture>(&c))
            s << "texture " << t->name << " " << t->value.name;
        else if (std::get_if<cmd::SetViewProjectionMatrices>(&c))
            s << "view";
        else if (auto* g = std::get_if<cmd::SetGlobalVector>(&c))
            s << "vector " << g->name;
        else if (auto* i = std::get_if<cmd::DrawMeshInstanced>(&c))
            s << "instanced " << i->mesh->Name() << " " << i->matrices.size();
        else
            s << "other " << c.index();
        return s.str();
    }

    Camera* camera = nullptr;
    std::shared_ptr<PerObjectShadowPrepareFeature> prepare =
        std::make_shared<PerObjectShadowPrepareFeature>();
    std::shared_ptr<PerObjectShadowRenderFeature> render = std::make_shared<PerObjectShadowRenderFeature>();
    std::shared_ptr<Material> receiverMat = render_test::MakeMaterial("receiver", 1);
};

TEST_F(ShadowPassesTest, OffByDefaultEachCameraGetsAClearedTinyAtlasAndNothingIsDrawn) {
    // These are static values shared by the whole process, so the defaults seen here also depend
    // on TearDown() restoring them after other tests.
    EXPECT_FALSE(PerObjectShadowManager::Enable);
    EXPECT_FALSE(PerObjectShadowManager::OverrideConfig);
    EXPECT_EQ(PerObjectShadowManager::OverrideResolution, SliceResolution::_1024);
    Caster("hero", UnitBoxAt({}));
    Install();
    // With a helper and a material in place, their absence cannot be the reason why the screen
    // pass is skipped below.
    AddHelper();
    const auto& log = Frame();

    const auto atlas = Temporaries(log, kAtlas);
    ASSERT_EQ(atlas.size(), 1u);
    // Even when switched off, the camera gets a 16 by 16 shadow map under the usual name, instead
    // of the 512 by 512 one of the enabled case.
    EXPECT_EQ(atlas[0].descriptor, (RenderTextureDescriptor{16, 16, RenderTextureFormat::Shadowmap, 24, 1}));
    EXPECT_EQ(atlas[0].filter, FilterMode::Bilinear);
    const auto clears = Commands<cmd::ClearRenderTarget>(log);
    // One clear in total also shows that the render feature has not set up and cleared a
    // screen-space texture.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].color, Vector4(0, 0, 0, 1));
    EXPECT_TRUE(clears[0].clearColor && clears[0].clearDepth);
    EXPECT_EQ(Commands<cmd::SetRenderTarget>(log)[0].target.name, kAtlas);

    EXPECT_TRUE(Commands<cmd::SetGlobalTexture>(log).empty());
    EXPECT_TRUE(Commands<cmd::DrawRenderer>(log).empty());
    EXPECT_TRUE(Commands<cmd::DrawMeshInstanced>(log).empty());
    EXPECT_FALSE(Executed(camera, "PerObjectShadowPass"));
    EXPECT_FALSE(Executed(camera, "PerObjectShadowRenderPass")); // no atlas size yet
    // The hero is tagged and active, so a count of zero shows that no registration happened while
    // the switch was off.
    EXPECT_EQ(prepare->SliceManager()->ValidSliceCount(), 0);    // the registry is left alone
    EXPECT_EQ(Commands<cmd::ReleaseTemporaryRT>(log).back().name, kAtlas);
    EXPECT_FALSE(Pipeline::lastFrame().Temporary(kAtlas));
}

TEST_F(ShadowPassesTest, EachSliceIsDrawnFromTheLightIntoItsViewportOfTheAtlas) {
    PerObjectShadowManager::Enable = true;
    // Slice 0: a mesh renderer with three submeshes and two materials, a skinned child and a child whose
    // mesh renderer has no filter. Slice 1: a crate.
    auto* hero = Caster("hero", UnitBoxAt({}));
    auto heroMesh = std::make_shared<Mesh>("heroMesh");
    // Three submeshes against two materials shows which material is used: all three are expected
    // to draw with "first", and "second" does not appear at all.
    heroMesh->SetSubMeshCount(3);
    hero->GetComponent<MeshFilter>()->SetSharedMesh(heroMesh);
    auto first = shadow_test::CasterMaterial("first");
    RendererOf(hero)->SetSharedMaterials({first, shadow_test::CasterMaterial("second")});
    auto* cape = Object("cape", hero);
    auto* skinned = cape->AddComponent<SkinnedMeshRenderer>();
    auto capeMesh = std::make_shared<Mesh>("capeMesh");
    capeMesh->SetSubMeshCount(2);
    skinned->SetSharedMesh(capeMesh);
    skinned->SetSharedMaterial(shadow_test::CasterMaterial("cloth"));
    skinned->SetBounds(UnitBoxAt({}));
    auto* marker = Object("marker", hero);
    // This renderer has a box but no mesh filter. Its box spans y from 2.5 to 3.5, above the
    // hero's top of 0.5, so it shows in the slice's bounds although it has nothing to draw.
    auto* bare = marker->AddComponent<MeshRenderer>();
    bare->SetSharedMaterial(shadow_test::CasterMaterial("bare"));
    bare->SetBounds(UnitBoxAt({0, 3, 0}));
    // The untagged parent gives the crate a slice of its own. Parentless casters share one slice,
    // as A and B do in the helper test, so without it the crate would join the hero.
    Caster("crate", UnitBoxAt({3, 0, 0}), Object("crates", nullptr, ""));
    Install();
    const auto& log = Frame();

    const auto manager = prepare->SliceManager();
    EXPECT_EQ(manager->ValidSliceCount(), 2);
    EXPECT_EQ(manager->SliceDataList()[0].sliceDataPerFrame.boundsWS.max().y,
              3.5f); // the bare renderer counts
    // For each slice the viewport and the light's matrices come before its draws, because both
    // apply to the draws that follow. The matrix array is set once after each renderer, four times
    // here, and holds both slices' entries every time. The last "view" puts the camera's matrices
    // back for whatever draws next.
    const std::vector<std::string> expected = {
        "texture _PerObjectShadowAtlas _PerObjectShadowAtlas",
        "viewport 0 0 512 512",
        "view",
        "draw hero first 0 2",
        "draw hero first 1 2",
        "draw hero first 2 2",
        "matrices _WorldToUVMatrix 2",
        "draw cape cloth 0 2",
        "draw cape cloth 1 2",
        "matrices _WorldToUVMatrix 2",
        "matrices _WorldToUVMatrix 2", // the bare renderer draws nothing
        "viewport 512 0 512 512",
        "view",
        "draw crate caster 0 2",
        "matrices _WorldToUVMatrix 2",
        "view",
    };
    EXPECT_EQ(Scope(log, "PerObjectShadowPass"), expected);

    const auto views = Commands<cmd::SetViewProjectionMatrices>(log);
    // One pair of matrices for each of the two slices, then the camera's own pair, which is why
    // index 2 is compared with the camera.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].view, manager->SliceDataList()[0].sliceDataPerFrame.shadowViewMatrix);
    EXPECT_EQ(views[0].projection, manager->SliceDataList()[0].sliceDataPerFrame.shadowProjMatrix);
    EXPECT_EQ(views[2].view, camera->worldToCameraMatrix());
    EXPECT_EQ(views[2].projection, camera->projectionMatrix());
    EXPECT_EQ(Commands<cmd::SetGlobalMatrixArray>(log).back().values,
              manager->WorldToShadowMapAtlasUVMatrixArray());
    EXPECT_EQ(Commands<cmd::DrawRenderer>(log)[0].renderer, RendererOf(hero));
    EXPECT_EQ(Commands<cmd::DrawRenderer>(log)[0].material, first);

    const auto atlas = Temporaries(log, kAtlas);
    ASSERT_EQ(atlas.size(), 1u);
    EXPECT_EQ(atlas[0].descriptor.width, 512);
    EXPECT_EQ(atlas[0].descriptor.height, 512);
    // The atlas drawing comes first, whatever order the features are listed in; the atlas ends with the
    // camera.
    const auto& buffers = Pipeline::lastFrame().ExecutedBuffers(camera);
    EXPECT_EQ(std::count(buffers.begin(), buffers.end(), "PerObjectShadowPass"), 3);
    EXPECT_FALSE(Executed(camera, "PerObjectShadowRenderPass")); // no helper in the scene
    EXPECT_FALSE(Pipeline::lastFrame().Temporary(kAtlas));
}

TEST_F(ShadowPassesTest, TheOverrideSetsTheAtlasEdgeWhateverTheSlicesSay) {
    // There are no casters in this test, so the atlas edge can come only from the settings: first
    // the slice maximum of 256, then the override.
    prepare->perObjectShadowSetting->sliceMaxResolution = SliceResolution::_256;
    Install();
    PerObjectShadowManager::Enable = true;
    EXPECT_EQ(Temporaries(Frame(), kAtlas)[0].descriptor.width, 256);
    // This one call stores the resolution and turns OverrideConfig on. The slice maximum stays at
    // 256, yet the next frame allocates 2048 by 2048, so the override wins.
    PerObjectShadowManager::SetPerObjectShadowResolution(SliceResolution::_2048);
    EXPECT_TRUE(PerObjectShadowManager::OverrideConfig);
    const auto atlas = Temporaries(Frame(), kAtlas);
    EXPECT_EQ(atlas[0].descriptor.width, 2048);
    EXPECT_EQ(atlas[0].descriptor.height, 2048);
    EXPECT_EQ(prepare->SliceManager()->ShadowMapAtlasResolution(), Vector2Int(2048, 2048));
}

TEST_F(ShadowPassesTest, ZeroSlicesSwitchBothPassesOffButTheScreenTextureIsStillCleared) {
    // No slice can be placed, so the atlas is not even requested. That differs from the disabled
    // case, which still allocates a tiny one.
    prepare->perObjectShadowSetting->maxRenderObjects = 0;
    render->perObjectShadowRenderSetting->renderToRenderTexture = true;
    PerObjectShadowManager::Enable = true;
    Caster("hero", UnitBoxAt({}));
    Install();
    AddHelper();
    const auto& log = Frame();
    EXPECT_TRUE(Temporaries(log, kAtlas).empty());
    EXPECT_FALSE(Executed(camera, "PerObjectShadowPass"));
    EXPECT_FALSE(Executed(camera, "PerObjectShadowRenderPass"));
    // The screen texture does not depend on the pass running: it is requested and cleared to
    // white, and with the pass skipped nothing is drawn over it.
    const auto screen = Temporaries(log, kScreen);
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].descriptor, (RenderTextureDescriptor{1920, 1080, RenderTextureFormat::R8, 0, 1}));
    EXPECT_EQ(screen[0].filter, FilterMode::Bilinear);
    EXPECT_EQ(Commands<cmd::ClearRenderTarget>(log).back().color, Vector4(1, 1, 1, 1));
}

TEST_F(ShadowPassesTest, TheScreenPassDrawsOneReceiverCubePerSliceInOneInstancedDraw) {
    PerObjectShadowManager::Enable = true;
    Caster("hero", UnitBoxAt({}));
    Caster("crate", UnitBoxAt({3, 0, 0}), Object("crates", nullptr, ""));
    // A reference to the feature's live settings, so changes made after Install() take effect with
    // the next frame.
    auto& setting = *render->perObjectShadowRenderSetting;
    setting.renderToRenderTexture = true;
    Install();
    auto* helper = AddHelper();
    const auto manager = prepare->SliceManager();

    // Held by value, unlike in the other tests, because the variable takes the log of a second
    // frame further down.
    auto log = Frame();
    EXPECT_EQ(Temporaries(log, kScreen).size(), 1u);
    EXPECT_EQ(
        Scope(log, "PerObjectShadowRenderPass"),
        (std::vector<std::string>{"texture _ScreenSpaceShadowMap _ScreenSpaceShadowMap",
                                  "vector _PerObjectShadowAtlasTexelSize", "instanced Frustum Cube 2"}));
    // One texel of the 512-wide atlas, in x and y.
    EXPECT_EQ(Commands<cmd::SetGlobalVector>(log)[0].value, Vector4(1.0f / 512, 1.0f / 512, 0, 0));
    const auto draw = Commands<cmd::DrawMeshInstanced>(log).at(0);
    EXPECT_EQ(draw.mesh, PerObjectShadowSliceManager::FrustumCube().get());
    EXPECT_EQ(draw.submesh, 0);
    EXPECT_EQ(draw.pass, 0);
    EXPECT_EQ(draw.material, receiverMat);
    // The instance matrices and the two property arrays must have the same order and length, since
    // an instance finds its atlas matrix and rectangle by its index.
    EXPECT_EQ(draw.matrices, manager->FrustumLocalToWorldMatrixArray());
    ASSERT_TRUE(draw.properties);
    EXPECT_EQ(draw.properties->GetMatrixArray("_WorldToUVMatrix"),
              manager->WorldToShadowMapAtlasUVMatrixArray());
    EXPECT_EQ(draw.properties->GetVectorArray("_SliceUVOffsetExtend"), manager->SliceUVOffsetExtendArray());
    // The screen pass runs after the atlas pass although its feature is listed first.
    const auto& buffers = Pipeline::lastFrame().ExecutedBuffers(camera);
    // std::find gives end() for a missing name, so this also fails if the atlas pass did not run.
    // The scope check above has already shown that the screen pass did.
    EXPECT_LT(std::find(buffers.begin(), buffers.end(), "PerObjectShadowPass"),
              std::find(buffers.begin(), buffers.end(), "PerObjectShadowRenderPass"));

    // Into the camera's target: no screen-space texture at all.
    setting.renderToRenderTexture = false;
    log = Frame();
    EXPECT_TRUE(Temporaries(log, kScreen).empty());
    EXPECT_EQ(
        Scope(log, "PerObjectShadowRenderPass"),
        (std::vector<std::string>{"vector _PerObjectShadowAtlasTexelSize", "instanced Frustum Cube 2"}));

    // Without a material, a slice manager or a helper it does nothing.
    setting.renderMat = nullptr;
    Frame();
    EXPECT_FALSE(Executed(camera, "PerObjectShadowRenderPass"));
    // The material is put back before the slice manager is taken away, so that one condition at a
    // time is missing and can explain the skipped pass.
    setting.renderMat = receiverMat;
    helper->SetSliceManager(nullptr);
    Frame();
    EXPECT_FALSE(Executed(camera, "PerObjectShadowRenderPass"));
    helper->SetSliceManager(manager);
    // The manager is restored first here as well, leaving the missing helper as the only reason
    // for the pass to be skipped.
    Object::DestroyImmediate(helper->gameObject());
    Frame();
    EXPECT_FALSE(Executed(camera, "PerObjectShadowRenderPass"));
}

TEST_F(ShadowPassesTest, TheUpdateMethodDecidesWhenTheRegistryFollowsTheScene) {
    PerObjectShadowManager::Enable = true;
    auto* early = Caster("early", UnitBoxAt({}), Object("p1", nullptr, ""));
    // Has to be set before Install(), which is when the one-time registration happens.
    prepare->perObjectShadowSetting->updateMethod = UpdateMethod::OnInit;
    Install(); // registers what is tagged now, once
    Caster("late", UnitBoxAt({3, 0, 0}), Object("p2", nullptr, ""));
    Frame();
    EXPECT_EQ(prepare->SliceManager()->ValidSliceCount(), 1);

    // Per frame: newcomers join and switched-off objects leave before every camera.
    prepare->perObjectShadowSetting->updateMethod = UpdateMethod::PerFrame;
    Frame();
    EXPECT_EQ(prepare->SliceManager()->ValidSliceCount(), 2);
    early->SetActive(false);
    Frame();
    // The slice keeps its position in the list with no objects in it, so "late" stays at index 1.
    // Only the remaining slice sets a viewport.
    EXPECT_TRUE(prepare->SliceManager()->SliceDataList()[0].gameObjects.empty());
    EXPECT_EQ(Commands<cmd::SetViewport>(Pipeline::lastFrame().FrameLog(camera)).size(), 1u);

    // A re-created feature starts with an empty registry.
    prepare->perObjectShadowSetting->updateMethod = UpdateMethod::Manually;
    // "late" is still tagged and active, but with manual updates nothing registers it again, so
    // the count stays at zero after a frame.
    prepare->Create();
    Frame();
    EXPECT_EQ(prepare->SliceManager()->ValidSliceCount(), 0);
}

TEST_F(ShadowPassesTest, ASliceUpdateErrorCostsOnlyThatCamerasAtlasDrawing) {
    PerObjectShadowManager::Enable = true;
    // Above the default slice maximum, which yields the 512 atlas in the other tests, so placing
    // the visible hero raises the error.
    prepare->perObjectShadowSetting->sliceMinResolution = SliceResolution::_2048;
    Caster("hero", UnitBoxAt({}));
    Install();
    AddHelper();
    // The capture must exist before the frame is rendered. The slice manager throws this error, as
    // the slice math tests show, but here it ends up as a log entry and Frame() returns normally.
    LogCapture capture;
    const auto& log = Frame();
    EXPECT_TRUE(capture.Contains("Slice min resolution is greater that max resolution."));
    EXPECT_FALSE(Executed(camera, "PerObjectShadowPass"));
    // The atlas is still requested and released, so the failed update does not upset the lifetime
    // of the texture.
    EXPECT_EQ(Temporaries(log, kAtlas).size(), 1u);
    EXPECT_EQ(Commands<cmd::ReleaseTemporaryRT>(log).back().name, kAtlas);
}

TEST_F(ShadowPassesTest, TheHelperIsFoundKeptAcrossLoadsAndShowsItsSlices) {
    PerObjectShadowManager::Enable = true;
    Caster("A", UnitBoxAt({}));
    Caster("B", UnitBoxAt({0, 2, 0})); // two roots: one slice
    Install();
    EXPECT_EQ(PerObjectShadowHelper::Instance(), nullptr);
    auto* helper = AddHelper();
    EXPECT_EQ(PerObjectShadowHelper::Instance(), helper);
    EXPECT_EQ(helper->gameObject()->scene(), SceneManager::DontDestroyOnLoadScene());
    // The slices get their resolution and matrices during a frame, so one is rendered before the
    // statistics and gizmos are read.
    Frame();

    helper->OnGUI();
    EXPECT_TRUE(GUILayout::labels().empty()); // statistics off
    helper->onScreenStatistics = true;
    helper->OnGUI();
    // "ObjectCount" counts slices, not objects: A and B share a single slice, and their names are
    // listed together on its line.
    EXPECT_EQ(GUILayout::labels(),
              (std::vector<std::string>{"-- Per Object Shadow ---", "AtlasRes: (512, 512)", "ObjectCount: 1",
                                        " - A B , res: (512, 512)", ""}));

    helper->drawBounds = helper->drawFrustumMesh = true;
    helper->OnDrawGizmos();
    const auto& d = prepare->SliceManager()->SliceDataList()[0].sliceDataPerFrame;
    const auto& drawn = Gizmos::drawings();
    ASSERT_EQ(drawn.size(), 5u);
    // The yellow is 235/255 green and 4/255 blue, written out as floats because the colours are
    // compared exactly.
    const Vector4 yellow(1, 0.92156863f, 0.015686275f, 1), white(1, 1, 1, 1);
    EXPECT_EQ(drawn[0].shape, Gizmos::Shape::WireCube);
    EXPECT_EQ(drawn[0].color, yellow);
    // The box is drawn in the light's space, so its size is the light-space size and the matrix
    // carries it into the world.
    EXPECT_EQ(drawn[0].matrix, d.shadowViewToWorldMatrixForBounds);
    EXPECT_EQ(drawn[0].size, d.boundsShadowViewSpace.size());
    EXPECT_EQ(drawn[1].shape, Gizmos::Shape::WireSphere);
    EXPECT_EQ(drawn[1].radius, 0.05f);
    EXPECT_EQ(drawn[2].shape, Gizmos::Shape::Sphere);
    // The near plane centre is already a world position, so the matrix has to be back at identity
    // before this sphere is drawn.
    EXPECT_TRUE(drawn[2].matrix.isIdentity());
    EXPECT_EQ(drawn[2].center, d.nearPlaneCenterWS);
    EXPECT_EQ(drawn[3].shape, Gizmos::Shape::Mesh);
    EXPECT_EQ(drawn[3].color, white);
    // The same cube and matrix that the screen pass uses for its instances, so the gizmo shows the
    // very volume that is drawn.
    EXPECT_EQ(drawn[3].matrix, d.frustumLocalToWorldMatrix);
    EXPECT_EQ(drawn[3].mesh, PerObjectShadowSliceManager::FrustumCube().get());
    EXPECT_EQ(drawn[4].shape, Gizmos::Shape::Sphere);
    // Gizmo colour and matrix are global state, so the helper must leave them neutral for later
    // drawing.
    EXPECT_EQ(Gizmos::color(), white);
    EXPECT_TRUE(Gizmos::matrix().isIdentity());

    // The first helper goes before the stray one is made, so the last check can be met only by the
    // stray one.
    Object::DestroyImmediate(helper->gameObject());
    EXPECT_EQ(PerObjectShadowHelper::Instance(), nullptr);

    // Made while no pipeline asset is active, a helper is not kept across loads.
    Pipeline::SetActiveAsset(nullptr);
    // Started after the asset is cleared, so the single entry counted below comes from creating
    // the helper.
    LogCapture capture;
    auto* stray = GameObject::Create("stray")->AddComponent<PerObjectShadowHelper>();
    EXPECT_NE(stray->gameObject()->scene(), SceneManager::DontDestroyOnLoadScene());
    EXPECT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(PerObjectShadowHelper::Instance(), stray);
}

} // namespace
