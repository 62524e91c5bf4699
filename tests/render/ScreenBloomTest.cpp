/*
 * Renders frames with the bloom component on a camera and reads the result back from the frame's
 * command log and the material's properties. The pass asks the resource manager for its material
 * by name, and the tests swap what is stored there to act out a missing asset or one of another
 * type. The feature's registry and the pass's material are static, so they are cleared around each
 * test.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Debug.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/Pipeline.h"
#include "engine/render/Screen.h"
#include "engine/ui/Texture2D.h"
#include "host/bridge/GlobalBridge.h"
#include "render/CommonRender_GrabScreen.h"
#include "render/CommonRender_ScreenBloom.h"
#include "render/Common_RenderFeature.h"
#include "support/RenderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using namespace engine::render;
using render_test::Commands;

namespace {

class ScreenBloomTest : public ::testing::Test {
protected:
    void SetUp() override {
        Common_RenderFeature::Clear();
        // The pass keeps the material it has found in a static, so without this a test could draw
        // with the one from an earlier fixture.
        ScreenBloom_RenderPass::ResetMaterialForTests();
        Screen::SetResolution(1920, 1080);
        res->materials["mat_screenBloom.mat"] = mat;
        GlobalBridge::SetResManager(res);
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(std::make_shared<Common_RenderFeature>());
        Pipeline::SetActiveAsset(asset);
        cam = GameObject::Create("cam")->AddComponent<Camera>();
        bloom = cam->gameObject()->AddComponent<CommonRender_ScreenBloom>();
    }
    void TearDown() override {
        GlobalBridge::SetResManager(nullptr);
        Pipeline::SetActiveAsset(nullptr);
        Common_RenderFeature::Clear();
        ScreenBloom_RenderPass::ResetMaterialForTests();
    }
    const std::vector<RenderCommand>& Frame() {
        Pipeline::RenderFrame();
        return Pipeline::lastFrame().FrameLog(cam);
    }
    std::vector<int> MaterialPasses(const std::vector<RenderCommand>& log) {
        std::vector<int> passes;
        for (const auto& b : Commands<cmd::Blit>(log))
            if (b.material) passes.push_back(b.pass);
        return passes;
    }
    // NaN equals nothing, so a property that was not set fails the comparison.
    float F(const char* name) { return mat->GetFloat(name).value_or(NAN); }

    Player player{std::make_shared<ManualClock>()};
    std::shared_ptr<render_test::FakeResManager> res = std::make_shared<render_test::FakeResManager>();
    std::shared_ptr<Material> mat = render_test::MakeMaterial("mat_screenBloom.mat");
    Camera* cam = nullptr;
    CommonRender_ScreenBloom* bloom = nullptr;
};

TEST_F(ScreenBloomTest, BuildsTheFourLevelPyramidAndReleasesIt) {
    const auto& log = Frame();
    std::map<std::string, std::pair<int, int>> sizes;
    for (const auto& g : Commands<cmd::GetTemporaryRT>(log)) {
        sizes[g.name] = {g.descriptor.width, g.descriptor.height};
        EXPECT_EQ(g.descriptor.depthBufferBits, 0);
        EXPECT_EQ(g.filter, FilterMode::Point);
    }
    // Each level halves the one above with integer division, so the heights run 540, 270, 135 and
    // then 67.
    const std::map<std::string, std::pair<int, int>> expected{
        {"Blur 10", {960, 540}}, {"Blur 11", {480, 270}}, {"Blur 12", {240, 135}}, {"Blur 13", {120, 67}},
        {"Blur 20", {960, 540}}, {"Blur 21", {480, 270}}, {"Blur 22", {240, 135}}, {"Blur 23", {120, 67}},
        {"prefiltered", {1920, 1080}}};
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());

    const auto blits = Commands<cmd::Blit>(log);
    // One prefilter, four steps down, three steps up, a plain copy and the final combine make ten.
    ASSERT_EQ(blits.size(), 10u);
    EXPECT_EQ(blits[0].source, RenderTargetIdentifier::CameraTarget());
    EXPECT_EQ(blits[4].dest.name, "Blur 13");
    EXPECT_EQ(blits[5].source.name, "Blur 13"); // the first upsample starts from the smallest level
    EXPECT_EQ(blits[5].dest.name, "Blur 22");
    EXPECT_EQ(blits[8].material, nullptr); // the plain copy of the frame
    EXPECT_EQ(blits[9].source.name, "Blur 20");
    EXPECT_EQ(blits[9].dest, RenderTargetIdentifier::CameraTarget());
    std::vector<std::string> baseTex;
    for (const auto& g : Commands<cmd::SetGlobalTexture>(log)) {
        EXPECT_EQ(g.name, "_BaseTex");
        baseTex.push_back(g.value.name);
    }
    // Each step up is combined with the down-chain level of its target's size, so Blur 22 goes
    // with Blur 12; the final blit takes the prefiltered frame.
    EXPECT_EQ(baseTex, (std::vector<std::string>{"Blur 12", "Blur 11", "Blur 10", "prefiltered"}));
    EXPECT_EQ(Pipeline::lastFrame().ExecutedBuffers(cam)[1], "bloom pass");

    // The expected scales fit 0.5 plus what is left of logh after truncation, with logh as log2 of
    // the height less 5.5. Here log2 of 1080 is 10.0768, so logh is 4.5768 and the scale is 0.5 +
    // 0.5768.
    EXPECT_NEAR(F("_SampleScale"), 1.0768, 1e-3);
    EXPECT_FLOAT_EQ(F("_Threshold"), 0.8f);
    EXPECT_FLOAT_EQ(F("_Intensity"), 0.8f);
}

TEST_F(ScreenBloomTest, QualitySwitchesPickThePasses) {
    // In passes, anti-flicker picks 1 over 0 for the prefilter and 3 over 2 for the first step
    // down; high quality picks 6 over 5 for the steps up and 8 over 7 for the final blit. The
    // offset is -0.5 just when anti-flicker is on and high quality is off.
    struct Case {
        bool highQuality, antiFlicker;
        float prefilterOffs;
        std::vector<int> passes;
    } cases[] = {
        {false, true, -0.5f, {1, 3, 4, 4, 4, 5, 5, 5, 7}},
        {true, true, 0, {1, 3, 4, 4, 4, 6, 6, 6, 8}},
        {false, false, 0, {0, 2, 4, 4, 4, 5, 5, 5, 7}},
    };
    for (const auto& c : cases) {
        // The feature holds the component's own setting: the change shows in the next frame.
        bloom->setting->SetHighQuality(c.highQuality);
        bloom->setting->SetAntiFlicker(c.antiFlicker);
        EXPECT_EQ(MaterialPasses(Frame()), c.passes) << c.highQuality << c.antiFlicker;
        EXPECT_FLOAT_EQ(F("_PrefilterOffs"), c.prefilterOffs);
    }
}

TEST_F(ScreenBloomTest, ValuesAtTheEdges) {
    bloom->setting->_threshold = -1;
    bloom->setting->_intensity = -2;
    Screen::SetResolution(16, 16);
    Frame();
    EXPECT_FLOAT_EQ(F("_Threshold"), 0);
    EXPECT_FLOAT_EQ(F("_Intensity"), 0);
    // That gives 0.5 - 1.5 + 1 = 0; rounding down to -2 would give 1 instead.
    EXPECT_NEAR(F("_SampleScale"), 0, 1e-6); // logh -1.5, truncated toward zero to -1
    // The threshold is 0 here, and the values fit a knee of 0.00001: threshold less knee, twice
    // the knee, and 0.25 divided by the knee, which is 25000.
    const Vector4 curve = mat->GetVector("_Curve").value();
    EXPECT_NEAR(curve.x, -0.00001f, 1e-9);
    EXPECT_NEAR(curve.y, 0.00002f, 1e-9);
    EXPECT_NEAR(curve.z, 25000, 1e-1);
    EXPECT_EQ(curve.w, 0);

    ScreenBloom_RenderPass::Setting s;
    s.SetThresholdLinear(0.2f);
    EXPECT_NEAR(s.thresholdLinear(), 0.2f, 1e-6);
    // The sRGB curve: 1.055 * 0.2^(1/2.4) - 0.055 is about 0.4845.
    EXPECT_NEAR(s.thresholdGamma(), 0.48453f, 1e-4);
}

// The cast error is the bloom pass's: it is logged, the camera's other passes and the other cameras draw,
// and the frame cleans up after it.
TEST_F(ScreenBloomTest, AnAssetOfAnotherTypeUnderTheNameIsACastErrorThatCostsOnlyTheBloomPass) {
    cam->gameObject()->AddComponent<CommonRender_GrabScreen>();
    Camera* second = GameObject::Create("second")->AddComponent<Camera>();
    second->SetDepth(1);
    second->gameObject()->AddComponent<CommonRender_GrabScreen>();
    res->materials["mat_screenBloom.mat"] = std::make_shared<Texture2D>(4, 4);
    LogCapture capture;
    const auto& log = Frame();
    EXPECT_EQ(capture.Count("Unable to cast"), 1u);
    EXPECT_EQ(Commands<cmd::Blit>(log).size(), 1u); // the grab
    EXPECT_EQ(Commands<cmd::Blit>(Pipeline::lastFrame().FrameLog(second)).size(), 1u);
    EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());
    EXPECT_EQ(CommandBufferPool::outstanding(), 0);
    EXPECT_EQ(Camera::current(), nullptr);

    // The failed cast left nothing kept, so the right asset is picked up in the next frame.
    res->materials["mat_screenBloom.mat"] = mat;
    EXPECT_EQ(MaterialPasses(Frame()).size(), 9u);
}

TEST_F(ScreenBloomTest, MissingMaterialDrawsNothingAndIsAskedForAgain) {
    res->materials.clear();
    EXPECT_TRUE(Commands<cmd::Blit>(Frame()).empty());
    EXPECT_TRUE(Pipeline::lastFrame().liveTemporaries().empty());
    res->materials["mat_screenBloom.mat"] = mat;
    EXPECT_EQ(Commands<cmd::Blit>(Frame()).size(), 10u);
    Frame();
    // The first frame asks and finds nothing, the second asks and finds it, the third does not
    // ask.
    EXPECT_EQ(res->lookups["mat_screenBloom.mat"], 2); // kept once found

    bloom->SetEnabled(false);
    EXPECT_TRUE(Frame().empty());
}

} // namespace
