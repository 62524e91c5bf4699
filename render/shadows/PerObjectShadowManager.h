// The process-wide switches of the per-object shadows, written directly by the game code (and its Lua
// scripts). Main thread only; the next camera rendered picks a change up.
#pragma once

#include "render/shadows/PerObjectShadowSetting.h"

class PerObjectShadowManager {
public:
    // The prepare pass draws the atlas only while on. Off when the process starts.
    static bool Enable;
    // While on, the atlas edge is OverrideResolution instead of the settings' sliceMaxResolution.
    static bool OverrideConfig;
    static SliceResolution OverrideResolution;

    // Sets OverrideResolution and switches OverrideConfig on; nothing here switches it off again.
    static void SetPerObjectShadowResolution(SliceResolution resolution) {
        OverrideResolution = resolution;
        OverrideConfig = true;
    }
};
