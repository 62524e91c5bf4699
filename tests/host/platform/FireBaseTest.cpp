#include "PlatformTestEnvironment.h"

#include "host/platform/FireBase.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {
using engine::sdk::DependencyStatus;

// Waits (real time, at most 5 s) for the pool continuations to write `line` to the engine log.
bool WaitForLine(const engine::LogCapture& log, const std::string& line, size_t count = 1) {
    for (int i = 0; i < 5000; ++i) {
        // A count above the one asked for is accepted as well, because more lines may arrive
        // between two polls.
        if (log.Count(line) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class FireBaseTest : public PlatformTest {
protected:
    FireBaseTest() { FireBase::ResetForTests(); }
    ~FireBaseTest() override {
        // The base destructor does not clear this SDK, so it is done here.
        engine::sdk::IFirebaseSdk::SetCurrent(nullptr);
        FireBase::ResetForTests();
    }
};

TEST_F(FireBaseTest, AvailableDependenciesSetSupport) {
    auto sdk = std::make_shared<engine::sdk::StandInFirebaseSdk>();
    engine::sdk::IFirebaseSdk::SetCurrent(sdk);
    FireBase::Initialize();
    // A timeout has to end the test, as the checks below would read a result that is not there
    // yet.
    ASSERT_TRUE(WaitForLine(log, "CheckDependencies: True"));
    EXPECT_TRUE(FireBase::Support());
    EXPECT_EQ(sdk->fixes.load(), 0);
}

TEST_F(FireBaseTest, FailedCheckIsFixedOnceAndCheckedAgain) {
    // The statuses are answered in order: the first check fails and the one after the fix
    // succeeds, which makes two checks and one fix.
    auto sdk = std::make_shared<engine::sdk::StandInFirebaseSdk>(
        std::vector<DependencyStatus>{DependencyStatus::UnavailableUpdaterequired, DependencyStatus::Available});
    engine::sdk::IFirebaseSdk::SetCurrent(sdk);
    FireBase::Initialize();
    ASSERT_TRUE(WaitForLine(log, "CheckDependencies: True"));
    EXPECT_TRUE(log.Contains("CheckDependencies Status: UnavailableUpdaterequired"));
    EXPECT_TRUE(log.Contains("CheckDependencies: False"));
    EXPECT_EQ(sdk->checks.load(), 2);
    EXPECT_EQ(sdk->fixes.load(), 1);
}

TEST_F(FireBaseTest, SecondFailedCheckGivesUp) {
    auto sdk = std::make_shared<engine::sdk::StandInFirebaseSdk>(
        std::vector<DependencyStatus>{DependencyStatus::UnavilableMissing});
    engine::sdk::IFirebaseSdk::SetCurrent(sdk);
    FireBase::Initialize();
    // The single scripted status answers both checks, so the wait is for two False lines.
    ASSERT_TRUE(WaitForLine(log, "CheckDependencies: False", 2));
    EXPECT_FALSE(FireBase::Support());
    EXPECT_EQ(sdk->fixes.load(), 1);
}

TEST_F(FireBaseTest, FixThatDoesNotCompleteOrRaisesIsLogged) {
    engine::sdk::IFirebaseSdk::SetCurrent(std::make_shared<engine::sdk::StandInFirebaseSdk>(
        std::vector<DependencyStatus>{DependencyStatus::UnavailableOther}, /*fixCompletes=*/false));
    FireBase::Initialize();
    EXPECT_TRUE(WaitForLine(log, "FixDependenciesAsync task not completed"));

    // This fix completes but throws. Initialize runs again with no reset in between, so an earlier
    // failure does not block a new attempt.
    engine::sdk::IFirebaseSdk::SetCurrent(std::make_shared<engine::sdk::StandInFirebaseSdk>(
        std::vector<DependencyStatus>{DependencyStatus::UnavailableOther}, true, /*fixThrows=*/true));
    FireBase::Initialize();
    EXPECT_TRUE(WaitForLine(log, "FixDependenciesAsync exception: fix dependencies refused"));
    EXPECT_FALSE(FireBase::Support());
}

} // namespace
