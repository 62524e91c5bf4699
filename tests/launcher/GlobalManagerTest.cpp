// The persistent root: one instance, its named children, the log viewer and camera manager made once, and
// the restart's order of work.
#include "launcher/GlobalManager.h"

#include "base/BaseDefine.h"
#include "base/Logger.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/io/Application.h"
#include "engine/io/Resources.h"
#include "host/bridge/GlobalBridge.h"
#include "launcher/Reporter.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

// The game code's services as far as the restart uses them: each call is written to one shared record.
struct CleanUpRecorder : ILuaManager, IResManager, IBundleManager {
    // One record serves the three services, so the order of calls across different services can be
    // compared in a single vector.
    std::vector<std::string> calls;

    void DestroyLuaState() override { calls.push_back("LuaManager_DestroyLuaState"); }
    void ClearAllCachedAsset() override { calls.push_back("ResManager_ClearAllCachedAsset"); }
    // The flag is written into the entry, so a restart that clears the bundles without unloading
    // them would not match the expected text. The other Clear, without a parameter, belongs to a
    // different interface and gets its own name in the record.
    void Clear(bool unloadBundles) override {
        calls.push_back(std::string("BundleManager_Clear(") + (unloadBundles ? "true" : "false") + ")");
    }
    void Clear() override { calls.push_back("ResManager_Clear"); }
    void LuaGC() override { calls.push_back("LuaManager_LuaGC"); }
    void UnloadBundle(const std::string& bundle) override { calls.push_back("BundleManager_UnloadBundle " + bundle); }
    std::any CallMyFuntion(const std::string& f, const std::vector<std::any>&) override {
        calls.push_back("LuaManager_CallMyFuntion " + f);
        return {};
    }
    std::shared_ptr<engine::Texture2D> GetTexture(const std::string&) override { return nullptr; }
    AssetPtr GetAsset(const std::string&, AssetType) override { return nullptr; }
    AssetPtr GetAsset(const std::string&, AssetType, bool) override { return nullptr; }
    std::shared_ptr<engine::AssetBundle> GetBundle(const std::string&, bool) override { return nullptr; }
    std::shared_ptr<engine::Font> PreferredFont() const override { return nullptr; }
    void SetPreferredFont(std::shared_ptr<engine::Font>) override {}
};

class GlobalManagerTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        // The logger's state is static and outlasts a test, and one test here expects it to be
        // unavailable until a log viewer has been made.
        Logger::ResetForTests();
    }
    void TearDown() override {
        // The bridge keeps its services in static state. They are withdrawn before the base
        // fixture is torn down, so that a recorder from one test receives no calls from the next.
        GlobalBridge::SetLuaManager(nullptr);
        GlobalBridge::SetResManager(nullptr);
        GlobalBridge::SetBundleManager(nullptr);
        LauncherFixture::TearDown();
    }
};

TEST_F(GlobalManagerTest, InstanceIsMadeOnceAndAgainAfterItsObjectIsGone) {
    auto* first = GlobalManager::Instance();
    EXPECT_EQ(GlobalManager::Instance(), first);
    EXPECT_EQ(first->gameObject()->Name(), "GlobalManager");
    EXPECT_EQ(first->gameObject()->scene(), engine::SceneManager::DontDestroyOnLoadScene());
    // DestroyImmediate takes effect within the call, so no frame has to pass before Instance()
    // must notice that its object is gone. The second pointer is checked for life rather than
    // compared with the first, since a new object may reuse the old address.
    engine::Object::DestroyImmediate(first->gameObject());
    auto* second = GlobalManager::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsDestroyed());
    EXPECT_EQ(second->gameObject()->Name(), "GlobalManager");
}

TEST_F(GlobalManagerTest, KeepsNamedChildren) {
    auto* root = GlobalManager::Instance();
    EXPECT_EQ(root->FindDontDestroyGo("Game"), nullptr);
    auto* game = engine::GameObject::Create("Game");
    root->AddDontDestroyGo(game);
    EXPECT_EQ(root->FindDontDestroyGo("Game"), game);
    root->DestroyDontDestroyGo("Game");
    // Destroying a name that has no child must do nothing.
    root->DestroyDontDestroyGo("nothing");
    // The child is looked up after a frame has run, which gives a deferred destruction time to
    // take effect. The restart test below makes the stricter demand of removal at once.
    runner_.Player().Step();
    EXPECT_EQ(root->FindDontDestroyGo("Game"), nullptr);
}

TEST_F(GlobalManagerTest, TheLogViewerAndCameraManagerAreMadeOnce) {
    auto* root = GlobalManager::Instance();
    // With no template registered yet, both checks must leave their fields empty and return
    // normally. The later calls then show that this first miss is not remembered.
    root->CheckReporter();
    root->CheckCameraManager();
    EXPECT_FALSE(root->reporterGo);
    EXPECT_FALSE(root->cameraManager);
    EXPECT_FALSE(Logger::Available()); // no viewer, no log

    Reporter::RegisterTemplate();
    int cameraManagers = 0;
    // The callback counts how many camera managers are built, which a look at the field alone
    // would not reveal.
    engine::Resources::RegisterTemplate("CameraManager", [&](engine::GameObject*) { ++cameraManagers; });
    engine::LogCapture log;
    root->CheckReporter();
    root->CheckReporter();
    root->CheckCameraManager();
    root->CheckCameraManager();
    ASSERT_TRUE(root->reporterGo);
    EXPECT_EQ(root->reporterGo->transform()->parent(), root->transform());
    EXPECT_TRUE(Logger::Available());
    EXPECT_EQ(log.Count("Game Open LOG True"), 1u);
    EXPECT_EQ(cameraManagers, 1);
    EXPECT_EQ(root->cameraManager->scene(), engine::SceneManager::DontDestroyOnLoadScene());
}

TEST_F(GlobalManagerTest, RestartClearsTheGameSavesTheIdentityThenLoadsTheLauncher) {
    bool launcherBuilt = false;
    int64_t uidWhenBuilt = -1;
    // The callback runs when the scene is built and copies the user id at that moment. This proves
    // that the identity is saved before the launcher starts, not merely by the end of the restart.
    engine::SceneManager::RegisterScene("InitialSceneHybrid", [&] {
        launcherBuilt = true;
        uidWhenBuilt = BaseDefine::UserId();
    });
    auto* root = GlobalManager::Instance();
    for (const char* name : {"Network", "Game", "Kept"}) root->AddDontDestroyGo(engine::GameObject::Create(name));

    root->RestartGame("new-auth-key", 4242);
    EXPECT_EQ(root->FindDontDestroyGo("Network"), nullptr); // at once, not at the frame's end
    EXPECT_EQ(root->FindDontDestroyGo("Game"), nullptr);
    // RestartGame removes the two game objects within the call but leaves the identity for later:
    // after one frame the new id is in place.
    EXPECT_NE(BaseDefine::UserId(), 4242);
    runner_.Player().Step();
    EXPECT_EQ(BaseDefine::UserId(), 4242);
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return launcherBuilt; }, 5));
    EXPECT_EQ(uidWhenBuilt, 4242);
    // The restart removes by name, so a child other than "Network" and "Game" stays under the same
    // root.
    EXPECT_NE(root->FindDontDestroyGo("Kept"), nullptr);
    EXPECT_EQ(GlobalManager::Instance(), root);
}

TEST_F(GlobalManagerTest, RestartCleansUpInOrderOnceTheLauncherSceneHasLoaded) {
    auto services = std::make_shared<CleanUpRecorder>();
    GlobalBridge::SetLuaManager(services);
    GlobalBridge::SetResManager(services);
    GlobalBridge::SetBundleManager(services);
    // The replacement records the call and then passes on the real operation, so the restart still
    // receives a genuine result to work with.
    GlobalManager::unloadUnusedAssets = [services] {
        services->calls.push_back("UnloadUnusedAssets");
        return engine::SceneManager::UnloadUnusedAssets();
    };
    engine::SceneManager::RegisterScene("InitialSceneHybrid", [services] { services->calls.push_back("scene built"); });

    GlobalManager::Instance()->RestartGame("key", 7);
    // Waiting for five entries stops as soon as the expected work is recorded. The extra frame
    // after it gives a surplus call the chance to appear, and comparing the whole vector would
    // then fail.
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return services->calls.size() >= 5; }, 5));
    runner_.Player().Step();
    const std::vector<std::string> expected = {"scene built", "LuaManager_DestroyLuaState",
                                               "ResManager_ClearAllCachedAsset", "BundleManager_Clear(true)",
                                               "UnloadUnusedAssets"};
    EXPECT_EQ(services->calls, expected);
}

} // namespace
