// What a launcher does when it is made and on its first frame: the SDK start-up once per process, the
// root object's services once, the log viewer on the "open_log.txt" marker, one "EventSystem".
#include "base/BaseDefine.h"
#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/io/Application.h"
#include "engine/io/Resources.h"
#include "engine/net/Reachability.h"
#include "engine/tasks/ThreadPool.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/Reporter.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

class HybridStartCreationTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseGameSettings();
        BaseDefine::IsInitSDK = false;
        Logger::ResetForTests();
        engine::Resources::RegisterTemplate("CameraManager", [this](engine::GameObject*) { ++cameraManagers_; });
        engine::Resources::RegisterTemplate("EventSystem", [](engine::GameObject*) {});
        Reporter::RegisterTemplate();
        // The start-up stays at its network check.
        engine::Reachability::SetOverride(engine::NetworkReachability::NotReachable);
    }
    void TearDown() override {
        engine::Reachability::SetOverride(std::nullopt);
        LauncherFixture::TearDown();
    }
    // Root objects of that name in the loaded scenes (the kept-objects scene among them).
    static size_t Count(const std::string& name) {
        size_t n = 0;
        for (auto* scene : engine::SceneManager::LoadedScenes())
            for (auto* go : scene->GetRootGameObjects()) n += go->Name() == name;
        return n;
    }

    int cameraManagers_ = 0;
};

TEST_F(HybridStartCreationTest, ASecondLauncherFindsEverythingInPlace) {
    {
        LauncherTestScreen first(/*startRoutine=*/true);
        runner_.Player().Step();
        EXPECT_TRUE(BaseDefine::IsInitSDK);
        LauncherTestScreen second(/*startRoutine=*/true);
        runner_.Player().Step();
    }
    EXPECT_EQ(Count("AppsFlyerObject"), 1u);
    EXPECT_EQ(cameraManagers_, 1);
    auto* root = GlobalManager::Instance();
    ASSERT_NE(root->FindDontDestroyGo("EventSystem"), nullptr);
    EXPECT_EQ(root->transform()->childCount(), 1);
    EXPECT_FALSE(root->reporterGo);
    EXPECT_EQ(HybridStart::_LOCAL_MANIFEST_PATH, data_ / "game_cli");
    EXPECT_EQ(HybridStart::_LOCAL_DATA_PATH, data_ / "game_cld");
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    EXPECT_EQ(workers, 16);
    EXPECT_EQ(io, 16);
}

TEST_F(HybridStartCreationTest, TheOpenLogMarkerOpensTheLogViewer) {
    ScratchFolder::Write(data_ / "open_log.txt", {});
    LauncherTestScreen screen;
    EXPECT_TRUE(GlobalManager::Instance()->reporterGo);
    EXPECT_TRUE(Logger::Available());
}

} // namespace
