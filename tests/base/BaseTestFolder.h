// An application folder and a persistent data folder for one base-library test, with the test build
// settings and every process-wide state of the base library reset before and after.
#pragma once

#include "base/BaseDefine.h"
#include "base/BuildSettings.h"
#include "base/BytesLoader.h"
#include "base/Logger.h"
#include "base/ResPathDefine.h"
#include "base/RuntimeData.h"
#include "engine/android/AndroidJava.h"
#include "engine/io/Application.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/Resources.h"
#include "support/ScratchFolder.h"
#include "support/TestBuildSettings.h"

#include <string>

struct BaseTestFolder {
    ScratchFolder scratch;
    std::string app = scratch / "app";
    std::string data = scratch / "data";

    explicit BaseTestFolder(engine::ApplicationConfig config = {}) {
        config.appFolder = app;
        config.dataFolder = data;
        engine::Application::Configure(config);
        BuildSettings::Set(TestBuildSettings());
        ResetAll();
    }
    ~BaseTestFolder() {
        ResetAll();
        BuildSettings::ResetForTests();
        engine::Application::ResetForTests();
    }
    static void ResetAll() {
        engine::PlayerPrefs::ResetForTests();
        engine::Resources::ResetForTests();
        engine::AssetBundle::ResetForTests();
        engine::JavaRegistry::ResetToDefaults();
        Logger::ResetForTests();
        BaseDefine::ResetForTests();
        RuntimeData::ResetForTests();
        ResPathDefine::ResetForTests();
        BytesLoader::ResetForTests();
    }
    // A file in the persistent data folder.
    std::string Data(const std::string& name) const { return data + "/" + name; }
    std::string ReadData(const std::string& name) const {
        auto b = ScratchFolder::Read(Data(name));
        return {b.begin(), b.end()};
    }
    void WriteApp(const std::string& relative, const std::string& text) const {
        ScratchFolder::Write(app + "/" + relative, {text.begin(), text.end()});
    }
};
