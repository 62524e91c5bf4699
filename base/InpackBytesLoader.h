// Brings a packaged bundle out of the install-time asset pack into the local resource folder.
#pragma once

#include "base/Callback.h"
#include "engine/core/Routine.h"

#include <string>

class InpackBytesLoader {
public:
    // A routine: reads the pack's bundleName + ".zrvbundle", writes it through a DecodeCoroutine to
    // ResPathDefine::BundleToLocalFile(bundleName) and calls onSuccess with bundleName. Failures are
    // Logger errors ("Failed to get bytes from inpack: " / "Failed to run inpack: " + bundleName) and no call.
    static engine::Routine RunInpack(std::string bundleName, ZorvaHot::Callback<std::string> onSuccess);
};
