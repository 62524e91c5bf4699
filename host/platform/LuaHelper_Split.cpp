/*
 * Passes a vibration request to Java through a local object, so nothing is kept between calls.
 */
#include "host/platform/LuaHelper_Split.h"

#include "engine/android/AndroidJava.h"

void LuaHelper_Split::SetVibrator(float Intensity, int32_t millsSeconds, int32_t amplitude) {
    engine::AndroidJavaObject vibrator("com.zorvagames.vibrate.VibratorTool");
    vibrator.CallStatic("setVibrator", millsSeconds, amplitude);
}
