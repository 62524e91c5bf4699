// The set-up the launcher's component tests share: the test cipher, an application folder and a data
// folder, a player on a manual clock, and every process-wide launcher state reset after the test.
// A test adds its own set-up and tear-down around the fixture's (call LauncherFixture::SetUp/TearDown).
#pragma once

#include "base/BaseDefine.h"
#include "base/BuildSettings.h"
#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "engine/io/Application.h"
#include "engine/io/Resources.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/HybridStart.h"
#include "support/HybridPackageFixture.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class LauncherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestCipher();
        engine::ApplicationConfig config;
        config.appFolder = app_.Path().string();
        config.dataFolder = data_.Path().string();
        engine::Application::Configure(config);
    }
    void TearDown() override {
        ZorvaHybrid::GlobalManager::ResetForTests();
        ZorvaHybrid::HybridErrorPoster::ResetForTests();
        engine::Resources::ResetForTests();
        Logger::ResetForTests();
        RuntimeData::ResetForTests();
        BaseDefine::ResetForTests();
        engine::Application::ResetForTests();
        BuildSettings::ResetForTests();
    }

    // The settings of the game "game".
    static void UseGameSettings() {
        auto settings = std::make_shared<RuntimeData>();
        settings->_hybridID = "game";
        RuntimeData::ResetForTests(settings);
    }
    // A launcher past its start-up: the game's settings, the SDK started, the local pair in the data folder.
    void UseStartedGame() const {
        UseGameSettings();
        BaseDefine::IsInitSDK = true;
        ZorvaHybrid::HybridStart::_LOCAL_MANIFEST_PATH = LocalManifest();
        ZorvaHybrid::HybridStart::_LOCAL_DATA_PATH = LocalData();
    }
public:
    // The report (the form's "e_t": error text "e", extension text "x") of the current poster's queued
    // form `index`; an empty object when there is none.
    static nlohmann::json QueuedReport(size_t index = 0) {
        auto* poster = ZorvaHybrid::HybridErrorPoster::Current();
        if (!poster || index >= poster->QueuedForms()) return nlohmann::json::object();
        for (const auto& [name, value] : poster->QueuedForm(index).Fields())
            if (name == "e_t") return nlohmann::json::parse(value);
        return nlohmann::json::object();
    }

protected:
    std::string LocalManifest() const { return data_ / "game_cli"; }
    std::string LocalData() const { return data_ / "game_cld"; }

    ScratchFolder app_, data_;
    ManualFrameRunner runner_;
};
