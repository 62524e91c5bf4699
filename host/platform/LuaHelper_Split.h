// Vibration over the game's Java plug-in.
#pragma once

#include <cstdint>

class LuaHelper_Split {
public:
    // Constructs one com.zorvagames.vibrate.VibratorTool and calls setVibrator(millsSeconds, amplitude);
    // `Intensity` is not passed. A Java error reaches the caller after the instance is released.
    static void SetVibrator(float Intensity, int32_t millsSeconds, int32_t amplitude);
};
