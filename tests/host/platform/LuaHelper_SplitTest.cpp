/*
 * Checks that a vibration call reaches the static Java method with its numbers, and that Java
 * handles are released whether or not the call succeeds.
 */
#include "PlatformTestEnvironment.h"

#include "engine/core/Errors.h"
#include "host/platform/LuaHelper_Split.h"

namespace {

// The vibrator's method is static; it is called through one instance made for the call.
TEST_F(PlatformTest, VibratorGetsDurationAndAmplitudeThroughOneInstance) {
    int constructed = 0;
    std::vector<engine::JavaArgs> calls;
    auto& cls = engine::JavaRegistry::Define("com.zorvagames.vibrate.VibratorTool");
    cls.constructor = [&](engine::JavaInstance&, const engine::JavaArgs& a) {
        EXPECT_TRUE(a.empty());
        ++constructed;
    };
    cls.staticMethods["setVibrator"] = [&](const engine::JavaArgs& a) -> engine::JavaValue {
        calls.push_back(a);
        return {};
    };
    // The first argument, 0.7, does not reach Java; 120 and 200 do, in this order and as 32-bit
    // integers.
    LuaHelper_Split::SetVibrator(0.7f, 120, 200);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(calls, (std::vector<engine::JavaArgs>{{int32_t{120}, int32_t{200}}}));
    EXPECT_EQ(engine::JavaRegistry::OpenHandles(), 0);

    engine::JavaRegistry::Unregister("com.zorvagames.vibrate.VibratorTool");
    // A missing class raises an error to the caller, and the handle count must still return to
    // zero.
    EXPECT_THROW(LuaHelper_Split::SetVibrator(1, 10, 10), engine::JavaException);
    EXPECT_EQ(engine::JavaRegistry::OpenHandles(), 0);
}

} // namespace
