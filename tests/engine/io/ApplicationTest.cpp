/*
 * Checks the static Application settings: folders, platform, language, device facts, opened URLs
 * and quitting. IoTestFolder configures them for each test and resets them afterwards, so no test
 * sees another's values.
 */
#include "engine/io/Application.h"

#include "IoTestFolder.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"

#include <gtest/gtest.h>

#include <filesystem>

using engine::Application;

TEST(ApplicationTest, ConfigureSetsFoldersAndDefaults) {
    IoTestFolder f;
    EXPECT_EQ(Application::appFolder(), f.app);
    EXPECT_EQ(Application::persistentDataPath(), f.data);
    EXPECT_TRUE(std::filesystem::is_directory(f.data));
    EXPECT_EQ(Application::streamingAssetsPath(), f.app + "/StreamingAssets");
    EXPECT_EQ(Application::dataPath(), f.app + "/Data");
    EXPECT_EQ(Application::resourcesPath(), f.app + "/Resources");
    // IoTestFolder sets only the two folders, so the platform and engine version seen here are the
    // defaults.
    EXPECT_EQ(Application::platform(), engine::RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_FALSE(Application::engineVersion().empty());

    engine::ApplicationConfig c;
    c.appFolder = f.app + "/";
    c.dataFolder = f.data;
    c.platform = engine::RuntimePlatform::LinuxPlayer;
    c.systemLanguage = engine::SystemLanguage::Japanese;
    c.engineVersion = "1.2.3";
    engine::DeviceInfo d;
    d.deviceModel = "Test Phone";
    c.device = d;
    // Configuring again replaces the earlier values without a reset in between.
    Application::Configure(c);
    EXPECT_EQ(Application::appFolder(), f.app); // the trailing "/" is dropped
    EXPECT_EQ(Application::platform(), engine::RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Application::systemLanguage(), engine::SystemLanguage::Japanese);
    EXPECT_EQ(Application::engineVersion(), "1.2.3");
    EXPECT_EQ(Application::device().deviceModel, "Test Phone");
    EXPECT_STREQ(engine::ToString(engine::SystemLanguage::ChineseSimplified), "ChineseSimplified");
}

TEST(ApplicationTest, MachineFactsAreFilledIn) {
    IoTestFolder f;
    // These values come from the machine running the test, so only their plausibility can be
    // checked.
    auto d = Application::device();
    EXPECT_GT(d.processorCount, 0);
    EXPECT_GT(d.systemMemorySize, 0);
    EXPECT_FALSE(d.operatingSystem.empty());
}

TEST(ApplicationTest, OpenUrlIsRecordedAndQuitStopsThePlayerAfterSavingPrefs) {
    IoTestFolder f;
    engine::Player player(std::make_shared<engine::ManualClock>());
    // The URL is kept in a list that the test can read back.
    Application::OpenURL("https://example.com/a");
    EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://example.com/a"});

    engine::PlayerPrefs::SetInt("k", 1);
    // Nothing has saved the prefs explicitly, so the file found below must come from Quit. Quit
    // must also reach the live Player, whose own flag is checked besides the application's.
    Application::Quit(3);
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_TRUE(std::filesystem::exists(engine::PlayerPrefs::FilePath()));
}
