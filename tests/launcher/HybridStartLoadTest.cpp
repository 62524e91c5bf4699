// The load into the hot-update runtime: slices in manifest order, metadata images before code modules,
// "already loaded" taken, a refused slice offered again.
#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/Errors.h"
#include "engine/io/Application.h"
#include "engine/runtime/HotUpdateRuntime.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

// Records every call; answers from scripted queues (OK and "taken" when the queue is empty).
class ScriptedRuntime : public engine::HotUpdateRuntime {
public:
    // Both kinds of call share one list, so a test can compare their order across metadata and
    // modules.
    std::vector<std::string> calls;
    // Used up from the front, one answer per metadata call.
    std::vector<engine::LoadImageErrorCode> imageAnswers;
    // How many of the coming LoadModule calls throw; it counts down to zero, after which modules
    // are taken.
    int moduleFailures = 0;

    engine::LoadImageErrorCode LoadMetadataForAOTAssembly(std::vector<uint8_t> image,
                                                          engine::HomologousImageMode mode) override {
        calls.push_back("meta:" + std::string(image.begin(), image.end()) +
                        (mode == engine::HomologousImageMode::SuperSet ? "" : " (not superset)"));
        if (imageAnswers.empty()) return engine::LoadImageErrorCode::OK;
        auto answer = imageAnswers.front();
        imageAnswers.erase(imageAnswers.begin());
        return answer;
    }
    void LoadModule(std::vector<uint8_t> module) override {
        calls.push_back("module:" + std::string(module.begin(), module.end()));
        if (moduleFailures > 0) {
            --moduleFailures;
            throw engine::FormatException("refused");
        }
    }
};

class HybridStartLoadTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();
        // The test keeps its own shared pointer, through which it scripts the answers and reads
        // the calls after the load.
        engine::HotUpdateRuntime::SetCurrent(runtime_);
    }
    void TearDown() override {
        // Withdrawn before the base teardown, so that later tests do not load into this test's
        // runtime.
        engine::HotUpdateRuntime::SetCurrent(nullptr);
        LauncherFixture::TearDown();
    }
    void Install(const TestPackage& p) {
        ScratchFolder::Write(LocalManifest(), p.manifest);
        ScratchFolder::Write(LocalData(), p.data);
    }
    // Recording starts before the routine runs, otherwise its first progress texts and dialogs
    // would be missed. EXPECT_TRUE is needed because ASSERT macros cannot be used in a function
    // that returns a value.
    std::shared_ptr<LauncherTestScreen::Log> Load(LauncherTestScreen& screen) {
        auto log = screen.Record(runner_.Player());
        EXPECT_TRUE(runner_.Run(HybridStartTestAccess::LoadData(screen.Launcher())));
        return log;
    }

    std::shared_ptr<ScriptedRuntime> runtime_ = std::make_shared<ScriptedRuntime>();
};

// The one scripted answer goes to "m0" and "m1" gets the default OK. Were "already loaded" treated
// as a refusal, "meta:m0" would appear twice and a dialog would be logged.
TEST_F(HybridStartLoadTest, SlicesGoInManifestOrderMetadataFirst) {
    Install(TestPackage::Make({BytesOf("m0"), BytesOf("m1")}, {BytesOf("code0"), BytesOf("code1")}, 1));
    runtime_->imageAnswers = {engine::LoadImageErrorCode::HOMOLOGOUS_ASSEMBLY_HAS_LOADED};
    LauncherTestScreen screen;
    auto log = Load(screen);
    const std::vector<std::string> expected = {"meta:m0", "meta:m1", "module:code0", "module:code1"};
    EXPECT_EQ(runtime_->calls, expected);
    EXPECT_TRUE(log->dialogs.empty());
    EXPECT_EQ(log->progress, (std::vector<std::string>{"0.90 Almost done", "0.95 Almost done"}));
}

TEST_F(HybridStartLoadTest, ARefusedSliceIsOfferedAgain) {
    Install(TestPackage::Make({BytesOf("m0"), BytesOf("m1")}, {BytesOf("code0")}, 1));
    runtime_->imageAnswers = {engine::LoadImageErrorCode::OK, engine::LoadImageErrorCode::BAD_IMAGE_FORMAT};
    runtime_->moduleFailures = 2;
    LauncherTestScreen screen;
    Load(screen);
    const std::vector<std::string> expected = {"meta:m0",      "meta:m1",      "meta:m1",
                                               "module:code0", "module:code0", "module:code0"};
    EXPECT_EQ(runtime_->calls, expected);
}

// A slice that never loads brings "[HT-016]" after its tries; while the dialog is open the slice is not
// tried again and nothing more is reported, and "TryAgain" gives it its tries once more.
TEST_F(HybridStartLoadTest, TheSliceDialogHoldsTheTriesUntilItIsAnswered) {
    Install(TestPackage::Make({}, {BytesOf("code0")}, 1));
    runtime_->moduleFailures = 1000;
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    log->pressRetry = false;
    auto done = runner_.Start(HybridStartTestAccess::LoadData(screen.Launcher()));
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return !log->dialogs.empty(); }, 300));
    const size_t tries = 3; // of one slice before its dialog
    EXPECT_EQ(runtime_->calls.size(), tries);
    runner_.Player().RunUntil([] { return false; }, 60, /*dt=*/0.25);
    EXPECT_EQ(runtime_->calls.size(), tries);
    EXPECT_EQ(log->dialogs.size(), 1u);
    ASSERT_NE(HybridErrorPoster::Current(), nullptr);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);

    screen.PressFirst();
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return log->dialogs.size() == 2; }, 300));
    EXPECT_EQ(runtime_->calls.size(), 2 * tries);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 2u);
    EXPECT_FALSE(*done);
}

TEST_F(HybridStartLoadTest, AManifestWithoutSlicesLoadsNothing) {
    // Data that no slice names: a missing and an empty slice array.
    auto p = TestPackage::Make({BytesOf("unnamed")}, {}, 1);
    auto record =
        HybridManifest::Make(p.record->LengthIn(), p.record->HashIn(), p.record->LengthOut(),
                             p.record->HashOut(), 1, std::nullopt, HybridManifest::Items(std::in_place));
    p.manifest = TestPackage::StoreManifest(*record);
    Install(p);
    LauncherTestScreen screen;
    Load(screen);
    EXPECT_TRUE(runtime_->calls.empty());
}

TEST_F(HybridStartLoadTest, LocalDataThatDoesNotMatchItsManifestIsNotLoaded) {
    auto p = TestPackage::Make({BytesOf("m0")}, {}, 1);
    Install(p);
    // Overwrites the data after Install, leaving the manifest to describe "m0" while the file
    // holds "other".
    ScratchFolder::Write(data_ / "game_cld", TestPackage::Make({BytesOf("other")}, {}, 1).data);
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    // Started without waiting for its end, because the mismatch stays and each retry fails again.
    // Two reports show that the dialog comes back; the limit of 900 keeps the test from running
    // forever.
    runner_.Start(HybridStartTestAccess::LoadData(screen.Launcher()));
    runner_.Player().RunUntil([&] { return log->Count("[HT-014] read part1 failed") >= 2; }, 900);
    EXPECT_GE(log->Count("[HT-014] read part1 failed"), 2u);
    EXPECT_TRUE(runtime_->calls.empty());
}

} // namespace
