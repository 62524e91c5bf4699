#include "engine/ui/Button.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// A press is the engine calling game code: a listener that throws is logged and costs only itself.
TEST(ButtonTest, AListenerThatThrowsIsLoggedAndTheOthersStillRun) {
    Player player(std::make_shared<ManualClock>());
    Debug::SetConsoleOutput(false);
    LogCapture log;
    auto* button = GameObject::Create("Button")->AddComponent<Button>();
    std::vector<std::string> ran;
    button->AddListener([&] {
        ran.push_back("first");
        throw InvalidOperationException("listener failed");
    });
    button->AddListener([&] { ran.push_back("second"); });
    EXPECT_NO_THROW(button->Press());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(log.Contains("listener failed"));
    Debug::SetConsoleOutput(true);
}

} // namespace
