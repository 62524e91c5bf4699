/*
 * Runs screen effects (blur, focus, depth of field and an outline) on a camera and checks the
 * commands, material values and object layers they leave. Enabling an effect registers it with
 * Common_RenderFeature, which then draws it in the frames that follow; disabling or destroying it
 * takes it out again. Blur and focus find their materials in MaterialResources, depth of field
 * asks the bridge's resource manager, and the outline gets its material from a setter. Registries,
 * shader globals and layer names are static, so the fixture resets them between tests.
 */
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/LayerMask.h"
#include "engine/render/MaterialResources.h"
#include "engine/render/Pipeline.h"
#include "engine/render/Screen.h"
#include "engine/render/Shader.h"
#include "engine/ui/Layers.h"
#include "engine/ui/Texture2D.h"
#include "host/bridge/GlobalBridge.h"
#include "render/Common_BlurScreen.h"
#include "render/Common_DepthOfField.h"
#include "render/Common_FocusObject.h"
#include "render/Common_RenderFeature.h"
#include "render/Common_ScreenOutline.h"
#include "render/Common_ScreenVol.h"
#include "support/RenderFixtures.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::render;
using render_test::Commands;

namespace {

class ScreenEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Common_RenderFeature::Clear();
        MaterialResources::ResetForTests();
        Shader::ClearGlobalsForTests();
        // Both sides are odd, so halving has to round down: 1081 by 721 becomes 540 by 360.
        Screen::SetResolution(1081, 721);
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(std::make_shared<Common_RenderFeature>());
        Pipeline::SetActiveAsset(asset);
        cam = GameObject::Create("cam")->AddComponent<Camera>();
    }
    void TearDown() override {
        GlobalBridge::SetResManager(nullptr);
        Pipeline::SetActiveAsset(nullptr);
        Common_RenderFeature::Clear();
        MaterialResources::ResetForTests();
        // Layer names outlive the test; left in place, this one would hide the error that is
        // expected when FocusSp is not in the table.
        LayerMask::SetLayerName(8, "");
    }
    template <class T>
    T* AddDisabled() {
        // Adding a component to an active object would enable it at once, before its fields are
        // set. The object is therefore switched off for the add and comes back with the effect
        // disabled, so registration waits for the test's SetEnabled(true).
        cam->gameObject()->SetActive(false);
        T* c = cam->gameObject()->AddComponent<T>();
        c->SetEnabled(false);
        cam->gameObject()->SetActive(true);
        return c;
    }
    const std::vector<RenderCommand>& Frame() {
        Pipeline::RenderFrame();
        EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());
        // The log belongs to the last frame, so callers finish reading it before they render
        // again.
        return Pipeline::lastFrame().FrameLog(cam);
    }
    static std::pair<int, int> TempSize(const std::vector<RenderCommand>& log, const std::string& name) {
        for (const auto& g : Commands<cmd::GetTemporaryRT>(log))
            if (g.name == name) return {g.descriptor.width, g.descriptor.height};
        return {-1, -1};
    }
    static std::vector<int> Passes(const std::vector<RenderCommand>& log) {
        std::vector<int> out;
        // -1 could not stand for a plain copy, since the outline draws with a material and pass
        // -1.
        for (const auto& b : Commands<cmd::Blit>(log)) out.push_back(b.material ? b.pass : -9); // -9: plain copy
        return out;
    }

    Player player{std::make_shared<ManualClock>()};
    Camera* cam = nullptr;
    std::shared_ptr<Material> blurMat = render_test::MakeMaterial("mat_screenBlur.mat", 2);
};

TEST_F(ScreenEffectsTest, BlurWorksAtTheDownsampledSize) {
    MaterialResources::Register("mat_screenBlur.mat", blurMat);
    auto* blur = AddDisabled<Common_BlurScreen>();
    blur->SetEnabled(true);
    // Sizes are the screen's shifted right by downSample, so 1 gives 540 by 360 and 0 keeps the
    // full size; 33 & 31 is 1. Each iteration adds one pair of passes 0 and 1 between the copy
    // down and the copy back.
    struct Case {
        int downSample, iteration;
        std::pair<int, int> size;
        std::vector<int> passes;
    } cases[] = {
        {1, 3, {540, 360}, {-9, 0, 1, 0, 1, 0, 1, -9}},
        {0, 1, {1081, 721}, {-9, 0, 1, -9}},
        {33, 0, {540, 360}, {-9, -9}}, // only the low five bits count; no rounds: copy down and back
    };
    for (const auto& c : cases) {
        blur->downSample = c.downSample;
        blur->iteration = c.iteration;
        const auto& log = Frame();
        EXPECT_EQ(TempSize(log, "temp"), c.size) << c.downSample;
        EXPECT_EQ(TempSize(log, "temp2"), c.size);
        EXPECT_EQ(Passes(log), c.passes);
    }
    EXPECT_EQ(blurMat->GetFloat("_BlurRadius"), 1.0f);
}

// Blur and focus draw nothing while their material is missing, and look it up again once it exists or
// after the engine has destroyed the one they had.
TEST_F(ScreenEffectsTest, BlurMaterialsAreLookedUpWhileMissingOrDestroyed) {
    LayerMask::SetLayerName(8, "FocusSp");
    for (bool focus : {false, true}) {
        const std::string name = focus ? Common_FocusObject::resourceFolder + "/mat_screenBlur.mat" : "mat_screenBlur.mat";
        MaterialResources::ResetForTests();
        // The cast gives both branches a common type, as pointers to two sibling classes have
        // none.
        CommonRender_ScreenEffect* effect = focus ? static_cast<CommonRender_ScreenEffect*>(AddDisabled<Common_FocusObject>())
                                                  : AddDisabled<Common_BlurScreen>();
        effect->SetEnabled(true);
        auto blurredWith = [this] {
            const auto blits = Commands<cmd::Blit>(Frame());
            // The first blit is the plain copy down, so the second is the first to carry the
            // material. With nothing drawn the answer is null.
            return blits.size() > 1 ? blits[1].material : nullptr;
        };
        EXPECT_EQ(blurredWith(), nullptr) << focus;
        auto first = render_test::MakeMaterial("first", 2);
        MaterialResources::Register(name, first);
        EXPECT_EQ(blurredWith(), first);

        auto second = render_test::MakeMaterial("second", 2);
        MaterialResources::Register(name, second);
        EXPECT_EQ(blurredWith(), first); // kept while it lives
        // The shared pointers to this material do not become null here, so the effect has to
        // notice that the engine object itself is destroyed.
        Object::DestroyImmediate(first.get());
        EXPECT_EQ(blurredWith(), second);
        Object::DestroyImmediate(effect);
    }
}

TEST_F(ScreenEffectsTest, FocusMovesTheObjectTreeToItsLayerAndBack) {
    LayerMask::SetLayerName(8, "FocusSp");
    MaterialResources::Register(Common_FocusObject::resourceFolder + "/mat_screenBlur.mat", blurMat);
    GameObject* target = GameObject::Create("target");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(target->transform());
    Layers::Set(target, 2);
    // A layer unlike the parent's, to show below that one layer is saved for the whole tree.
    Layers::Set(child, 3);
    Camera* focusCam = GameObject::Create("focusCam")->AddComponent<Camera>();
    focusCam->SetEnabled(false);

    auto* focus = AddDisabled<Common_FocusObject>();
    focus->focusGo = target;
    focus->focusCam = focusCam;
    // Enabling is what saves the layer and moves the tree, so the object and the camera have to be
    // set first.
    focus->SetEnabled(true);
    EXPECT_EQ(Layers::Get(target), 8);
    EXPECT_EQ(Layers::Get(child), 8);
    EXPECT_EQ(focusCam->cullingMask(), 1 << 8);
    EXPECT_TRUE(focusCam->enabled());
    EXPECT_EQ(Passes(Frame()), (std::vector<int>{-9, 0, 1, 0, 1, 0, 1, -9}));
    EXPECT_EQ(blurMat->GetFloat("_BlurRadius"), 0.0f);

    focus->SetEnabled(false);
    EXPECT_EQ(Layers::Get(target), 2);
    EXPECT_EQ(Layers::Get(child), 2); // the one saved layer, not the child's own
    EXPECT_FALSE(focusCam->enabled());

    // Without a focus camera, registering changes nothing; removing still restores the saved layer, which
    // no registration has saved: 0.
    Layers::Set(target, 6);
    auto* other = GameObject::Create("other")->AddComponent<Camera>();
    // Here the component starts enabled and its hook waits for the object to become active, which
    // leaves time to set focusGo.
    other->gameObject()->SetActive(false);
    auto* lone = other->gameObject()->AddComponent<Common_FocusObject>();
    lone->focusGo = target;
    other->gameObject()->SetActive(true);
    EXPECT_EQ(Layers::Get(target), 6);
    lone->SetEnabled(false);
    EXPECT_EQ(Layers::Get(target), 0);
}

// The effect's camera going (with its object, or alone) removes the effect: the kept object gets its
// layer back and the focus camera is switched off.
TEST_F(ScreenEffectsTest, DestroyingTheFocusCameraRestoresTheLayerAndRemovesTheEffect) {
    LayerMask::SetLayerName(8, "FocusSp");
    GameObject* target = GameObject::Create("target");
    Camera* focusCam = GameObject::Create("focusCam")->AddComponent<Camera>();
    for (bool alone : {false, true}) {
        SCOPED_TRACE(alone);
        Layers::Set(target, 2);
        // The first round destroyed the object that cam pointed to, so this one needs a new
        // camera.
        if (alone) cam = GameObject::Create("cam")->AddComponent<Camera>();
        auto* focus = AddDisabled<Common_FocusObject>();
        focus->focusGo = target;
        focus->focusCam = focusCam;
        focus->SetEnabled(true);
        ASSERT_EQ(Layers::Get(target), 8);
        ASSERT_TRUE(focusCam->enabled());

        if (alone) Object::DestroyImmediate(cam);
        else Object::DestroyImmediate(cam->gameObject());
        EXPECT_EQ(Layers::Get(target), 2);
        EXPECT_FALSE(focusCam->enabled());
        EXPECT_TRUE(Common_RenderFeature::cam2ScreenEffect.empty());
    }
}

TEST_F(ScreenEffectsTest, FocusWithoutTheLayerInTheTableIsAConfigurationError) {
    auto* focus = AddDisabled<Common_FocusObject>();
    focus->focusGo = GameObject::Create("target");
    // The camera is needed for the error: without one, enabling does not touch the layers.
    focus->focusCam = GameObject::Create("focusCam")->AddComponent<Camera>();
    engine::LogCapture log;
    focus->SetEnabled(true); // the error of its OnEnable goes to the engine log, as any hook's does
    EXPECT_TRUE(log.Contains("ArgumentException: The layer \"FocusSp\" is not in the layer table."));
}

TEST_F(ScreenEffectsTest, DepthOfFieldFocusesAtTheTransformOrTheFocalDistance) {
    auto res = std::make_shared<render_test::FakeResManager>();
    auto depthMat = render_test::MakeMaterial("mat_depthField.mat", 1);
    GlobalBridge::SetResManager(res);
    auto* dof = AddDisabled<Common_DepthOfField>();
    dof->SetEnabled(true);
    // Both materials are asked for in this frame and not found, which is the first of the lookups
    // counted below.
    EXPECT_TRUE(Commands<cmd::Blit>(Frame()).empty()); // no materials yet
    res->materials = {{"mat_screenBlur.mat", blurMat}, {"mat_depthField.mat", depthMat}};

    const auto& log = Frame();
    EXPECT_EQ(Shader::GetGlobalFloat("_DepthFar"), 10.0f);
    EXPECT_EQ(Shader::GetGlobalFloat("_DepthAperture"), 3.0f);
    EXPECT_EQ(blurMat->GetFloat("_Offset"), 0.1f);
    EXPECT_EQ(TempSize(log, "temp"), (std::pair{540, 360}));
    EXPECT_EQ(TempSize(log, "temp2"), (std::pair{540, 360}));
    const auto blits = Commands<cmd::Blit>(log);
    // The frame is copied, blurred with pass 0, and combined: the last blit reads temp as its
    // source and the blurred image from temp2 as _BlurTex.
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[1].material, blurMat);
    EXPECT_EQ(blits[1].pass, 0);
    EXPECT_EQ(blits[2].source.name, "temp");
    EXPECT_EQ(blits[2].material, depthMat);
    EXPECT_EQ(blits[2].pass, -1);
    const auto globals = Commands<cmd::SetGlobalTexture>(log);
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_EQ(globals[0].name, "_BlurTex");
    EXPECT_EQ(globals[0].value.name, "temp2");

    // A destroyed depth material is asked for again; the good blur material is kept, not asked for.
    auto blurMat2 = render_test::MakeMaterial("blur2", 2), depthMat2 = render_test::MakeMaterial("depth2", 1);
    res->materials = {{"mat_screenBlur.mat", blurMat2}, {"mat_depthField.mat", depthMat2}};
    Object::DestroyImmediate(depthMat.get());
    const auto again = Commands<cmd::Blit>(Frame());
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].material, blurMat);
    EXPECT_EQ(again[2].material, depthMat2);
    // Blur was asked for in the first two frames; depth also in the third, after its material was
    // destroyed.
    EXPECT_EQ(res->lookups["mat_screenBlur.mat"], 2);
    EXPECT_EQ(res->lookups["mat_depthField.mat"], 3);

    GameObject* point = GameObject::Create("point");
    // From (1, 1, 1) to (1, 4, 1) is 3. The gap lies along y, so it is the straight distance that
    // counts, and it replaces the focal distance of 10.
    cam->transform()->SetPosition({1, 1, 1});
    point->transform()->SetPosition({1, 4, 1});
    dof->SetFocusTransform(point->transform());
    Frame();
    EXPECT_FLOAT_EQ(*Shader::GetGlobalFloat("_DepthFar"), 3.0f);
}

// The cast error costs the effect's pass in that frame: logged, and the frame cleans up after it.
TEST_F(ScreenEffectsTest, DepthOfFieldLogsTheCastErrorForAnAssetOfAnotherType) {
    auto res = std::make_shared<render_test::FakeResManager>();
    GlobalBridge::SetResManager(res);
    auto* dof = AddDisabled<Common_DepthOfField>();
    dof->SetEnabled(true);
    for (const char* wrong : {"mat_screenBlur.mat", "mat_depthField.mat"}) {
        SCOPED_TRACE(wrong);
        res->materials = {{"mat_screenBlur.mat", blurMat}, {"mat_depthField.mat", render_test::MakeMaterial("d", 1)}};
        // One asset at a time is wrong, so each cast gets its own error. The second round also
        // relies on the first not having kept a depth material, as a kept one would not be looked
        // up again.
        res->materials[wrong] = std::make_shared<Texture2D>(4, 4);
        LogCapture capture;
        EXPECT_TRUE(Commands<cmd::Blit>(Frame()).empty());
        EXPECT_EQ(capture.Count("Unable to cast"), 1u);
        EXPECT_EQ(CommandBufferPool::outstanding(), 0);
    }
}

TEST_F(ScreenEffectsTest, MaterialEffectsRunAfterTransparentsAndNeedTheirMaterial) {
    auto* outline = AddDisabled<Common_ScreenOutline>();
    EXPECT_EQ(outline->passEvent, RenderPassEvent::AfterRenderingTransparents);
    EXPECT_EQ(cam->gameObject()->AddComponent<Common_ScreenVol>()->passEvent, RenderPassEvent::AfterRenderingTransparents);
    // Switched off again so that the log below holds the outline's commands alone.
    cam->gameObject()->GetComponent<Common_ScreenVol>()->SetEnabled(false);

    outline->SetEnabled(true);
    const auto& none = Frame();
    EXPECT_TRUE(Commands<cmd::GetTemporaryRT>(none).empty());
    EXPECT_TRUE(Commands<cmd::Blit>(none).empty());

    auto mat = render_test::MakeMaterial("outline", 2);
    outline->SetMaterial(mat);
    const auto& log = Frame();
    EXPECT_EQ(TempSize(log, "temp"), (std::pair{1081, 721}));
    EXPECT_EQ(TempSize(log, "temp2"), (std::pair{-1, -1}));
    // A copy into temp, then one blit through the material; one target is enough as there are no
    // blur rounds to alternate between two.
    EXPECT_EQ(Passes(log), (std::vector<int>{-9, -1}));
    EXPECT_EQ(Commands<cmd::Blit>(log)[1].material, mat);
}

} // namespace
