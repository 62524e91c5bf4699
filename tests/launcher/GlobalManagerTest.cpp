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
#include "launcher/Reporter.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

class GlobalManagerTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        Logger::ResetForTests();
    }
};

TEST_F(GlobalManagerTest, InstanceIsMadeOnceAndAgainAfterItsObjectIsGone) {
    auto* first = GlobalManager::Instance();
    EXPECT_EQ(GlobalManager::Instance(), first);
    EXPECT_EQ(first->gameObject()->Name(), "GlobalManager");
    EXPECT_EQ(first->gameObject()->scene(), engine::SceneManager::DontDestroyOnLoadScene());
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
    root->DestroyDontDestroyGo("nothing");
    runner_.Player().Step();
    EXPECT_EQ(root->FindDontDestroyGo("Game"), nullptr);
}

TEST_F(GlobalManagerTest, TheLogViewerAndCameraManagerAreMadeOnce) {
    auto* root = GlobalManager::Instance();
    root->CheckReporter();
    root->CheckCameraManager();
    EXPECT_FALSE(root->reporterGo);
    EXPECT_FALSE(root->cameraManager);
    EXPECT_FALSE(Logger::Available()); // no viewer, no log

    Reporter::RegisterTemplate();
    int cameraManagers = 0;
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
    engine::SceneManager::RegisterScene("InitialSceneHybrid", [&] {
        launcherBuilt = true;
        uidWhenBuilt = BaseDefine::UserId();
    });
    auto* root = GlobalManager::Instance();
    for (const char* name : {"Network", "Game", "Kept"}) root->AddDontDestroyGo(engine::GameObject::Create(name));

    root->RestartGame("new-auth-key", 4242);
    EXPECT_EQ(root->FindDontDestroyGo("Network"), nullptr); // at once, not at the frame's end
    EXPECT_EQ(root->FindDontDestroyGo("Game"), nullptr);
    EXPECT_NE(BaseDefine::UserId(), 4242);
    runner_.Player().Step();
    EXPECT_EQ(BaseDefine::UserId(), 4242);
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return launcherBuilt; }, 5));
    EXPECT_EQ(uidWhenBuilt, 4242);
    EXPECT_NE(root->FindDontDestroyGo("Kept"), nullptr);
    EXPECT_EQ(GlobalManager::Instance(), root);
}

} // namespace
