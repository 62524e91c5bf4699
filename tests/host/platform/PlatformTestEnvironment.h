// What every platform-service test starts from: a scratch application, fresh preferences, a Player on a
// manual clock, the machine's plug-in stand-ins, fresh SDK stand-ins, the log switched on and captured.
#pragma once

#include "support/ScratchFolder.h"
#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "engine/android/AndroidJava.h"
#include "engine/core/Clock.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/sdk/AttributionSdk.h"
#include "engine/sdk/FacebookSdk.h"
#include "engine/sdk/FirebaseSdk.h"
#include "engine/sdk/PlayGamesSdk.h"

#include <gtest/gtest.h>

#include <memory>

class PlatformTest : public ::testing::Test {
protected:
    PlatformTest() {
        engine::ApplicationConfig config;
        config.appFolder = folder.Path().string();
        config.dataFolder = folder / "data";
        engine::Application::Configure(config);
        engine::PlayerPrefs::ResetForTests();
        engine::JavaRegistry::ResetToDefaults();
        engine::sdk::IAttributionSdk::SetCurrent(attribution);
        engine::sdk::IFacebookSdk::SetCurrent(facebook);
        engine::sdk::IPlayGamesSdk::SetCurrent(playGames);
        engine::sdk::IFirebaseSdk::SetCurrent(nullptr);
        engine::Debug::SetConsoleOutput(false);
        Logger::ResetForTests();
        Logger::SetDebug(true);
        // Comes last, so that lines written during set-up cannot satisfy a check in a test.
        log.Clear();
    }
    ~PlatformTest() override {
        Logger::ResetForTests();
        engine::Debug::SetConsoleOutput(true);
        engine::sdk::IAttributionSdk::SetCurrent(nullptr);
        engine::sdk::IFacebookSdk::SetCurrent(nullptr);
        engine::sdk::IPlayGamesSdk::SetCurrent(nullptr);
        engine::JavaRegistry::ResetToDefaults();
        engine::PlayerPrefs::ResetForTests();
    }

    // Members are built in the order written and before the constructor body, which needs the
    // folder for its paths; the clock must come before the player that takes it.
    ScratchFolder folder;
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    engine::Player player{clock};
    std::shared_ptr<engine::sdk::StandInAttributionSdk> attribution =
        std::make_shared<engine::sdk::StandInAttributionSdk>();
    std::shared_ptr<engine::sdk::StandInFacebookSdk> facebook = std::make_shared<engine::sdk::StandInFacebookSdk>();
    std::shared_ptr<engine::sdk::StandInPlayGamesSdk> playGames = std::make_shared<engine::sdk::StandInPlayGamesSdk>();
    engine::LogCapture log;
};
