// An application folder and a persistent data folder in a scratch folder, configured for one test.
#pragma once

#include "support/ScratchFolder.h"
#include "engine/io/Application.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/Resources.h"

#include <string>

// Changes static engine state, so keep one per test and create it before using Application or the
// bundles.
struct IoTestFolder {
    // Declared first because both paths are built from it; it is also destroyed last, after the
    // resets in the destructor.
    ScratchFolder scratch;
    std::string app = scratch / "app";
    std::string data = scratch / "data";

    IoTestFolder() {
        engine::ApplicationConfig c;
        c.appFolder = app;
        c.dataFolder = data;
        engine::Application::Configure(c);
        // Forgets prefs held from before, now that the data folder has changed.
        engine::PlayerPrefs::ResetForTests();
    }
    ~IoTestFolder() {
        engine::PlayerPrefs::ResetForTests();
        engine::Resources::ResetForTests();
        engine::AssetBundle::ResetForTests();
        engine::Application::ResetForTests();
    }
    void Write(const std::string& relative, const std::string& text) const {
        ScratchFolder::Write(app + "/" + relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
};
