// The change to the initial scene: the bundle loaded and unloaded again while the scene's objects stay,
// the scene changer gone afterwards; without a bundle the changer gives up quietly.
#include "launcher/HybridSceneChanger.h"

#include "base/ResPathDefine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/io/Application.h"
#include "engine/io/AssetBundle.h"
#include "support/HybridPackageFixture.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace ZorvaHybrid {

// Reaches the scene load under way.
class HybridSceneChangerTestAccess {
public:
    // Null while there is no changer or it holds no load, so a frame hook can call this in every
    // frame.
    static std::shared_ptr<engine::AsyncOperation> SceneLoad() {
        auto* changer = HybridSceneChanger::_instance.get();
        return changer ? changer->sceneLoad_ : nullptr;
    }
};

} // namespace ZorvaHybrid

using namespace ZorvaHybrid;

namespace {

class HybridSceneChangerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestCipher(); // the build settings that the resource paths need
        engine::ApplicationConfig config;
        config.appFolder = app_.Path().string();
        config.dataFolder = data_.Path().string();
        engine::Application::Configure(config);
        ResPathDefine::ResetForTests();
        // The bundle made below is given only the scene's name; this builder supplies the content,
        // so finding "Main" shows that the scene was really built.
        engine::AssetBundle::RegisterSceneBuilder("InitialScene", [] { engine::GameObject::Create("Main"); });
    }
    // Bundles, paths, application and build settings are all static, so each is cleared for the
    // tests that follow.
    void TearDown() override {
        engine::AssetBundle::ResetForTests();
        ResPathDefine::ResetForTests();
        engine::Application::ResetForTests();
        BuildSettings::ResetForTests();
    }
    // Puts the bundle where the changer looks for it under the app folder. A test that leaves out
    // this call runs the case without a bundle.
    void PackInitialBundle() {
        const std::string text = engine::AssetBundle::MakeBundleText("hybrid_initial", {"InitialScene"});
        ScratchFolder::Write(app_ / "AssetPacks/StreamingAssets/hybrid_initial.zrvbundle",
                             std::vector<uint8_t>(text.begin(), text.end()));
    }

    ScratchFolder app_, data_;
    ManualFrameRunner runner_;
};

TEST_F(HybridSceneChangerTest, EntersTheInitialSceneAndUnloadsItsBundle) {
    PackInitialBundle();
    engine::GameObject::Create("launcher object");
    // The changer's object exists as soon as Prepare returns, before a frame has run. Preparing is
    // optional: the tests below call StartEnterInitial directly.
    HybridSceneChanger::Prepare();
    ASSERT_TRUE(engine::GameObject::Find("HybridSceneChanger"));
    HybridSceneChanger::StartEnterInitial();

    bool sawBundle = false;
    ASSERT_TRUE(runner_.Player().RunUntil(
        [&] {
            // The bundle is gone again by the end, so its presence has to be caught on the way.
            // Once true, the flag stays true; without it, the empty list checked afterwards would
            // also fit a bundle that was never loaded.
            sawBundle |= !engine::AssetBundle::GetAllLoadedAssetBundles().empty();
            // Waits for both, the scene being active and the changer having removed itself, as the
            // checks below are about the state after its cleanup.
            return engine::SceneManager::GetActiveScene()->name() == "InitialScene" &&
                   !engine::GameObject::Find("HybridSceneChanger");
        },
        10));
    EXPECT_TRUE(sawBundle);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(engine::GameObject::Find("Main"));
    // The new scene replaces the old one, so objects created before the change do not survive it.
    EXPECT_FALSE(engine::GameObject::Find("launcher object"));
}

TEST_F(HybridSceneChangerTest, ActivationIsAllowedOnlyOnceTheLoadHasReached09) {
    PackInitialBundle();
    // What each frame ends with: the load's progress and whether its activation is allowed.
    std::vector<std::pair<float, bool>> frames;
    runner_.Player().AddFrameHook([&frames] {
        // Frames without a load, or with one already finished, are left out, so the list holds
        // only the time in which activation is still being decided.
        if (auto load = HybridSceneChangerTestAccess::SceneLoad(); load && !load->IsDone())
            frames.emplace_back(load->progress(), load->allowSceneActivation());
    });
    HybridSceneChanger::StartEnterInitial();
    ASSERT_TRUE(runner_.Player().RunUntil(
        [] { return engine::SceneManager::GetActiveScene()->name() == "InitialScene"; }, 10));

    ASSERT_FALSE(frames.empty());
    // Makes sure that the list starts below the threshold, so that the loop also tests frames in
    // which activation must be held back.
    EXPECT_LT(frames.front().first, 0.9f);
    // The equality works both ways: at 0.5 activation must be off, and from 0.9 on it must be on
    // by the end of that same frame.
    for (const auto& [progress, allowed] : frames) EXPECT_EQ(allowed, progress >= 0.9f) << progress;
}

// The failed load must not leave the changer's object behind, and the scene that was active must
// not give way to InitialScene.
TEST_F(HybridSceneChangerTest, WithoutTheBundleTheChangerRemovesItself) {
    HybridSceneChanger::StartEnterInitial();
    ASSERT_TRUE(runner_.Player().RunUntil([] { return !engine::GameObject::Find("HybridSceneChanger"); }, 10));
    EXPECT_NE(engine::SceneManager::GetActiveScene()->name(), "InitialScene");
}

} // namespace
