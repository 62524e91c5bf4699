// The local check when the local manifest cannot be read: the read's retry dialog comes back until the
// file reads, and the packaged pair never replaces a newer downloaded one for it.
#include "engine/io/Application.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ZorvaHybrid;

namespace {

class LocalManifestReadFailureTest : public LauncherFixture {};

TEST_F(LocalManifestReadFailureTest, ABrieflyUnreadableManifestKeepsItsDialogAndIsNotRepaired) {
    UseStartedGame();
    const auto packaged = TestPackage::Make({BytesOf("meta v1")}, {BytesOf("module v1")}, 1);
    const auto newer = TestPackage::Make({BytesOf("meta v2")}, {BytesOf("module v2")}, 2);
    const std::string streaming = engine::Application::streamingAssetsPath();
    ScratchFolder::Write(streaming + "/__zrvm", packaged.manifest);
    ScratchFolder::Write(streaming + "/__zrvh", packaged.data);
    ScratchFolder::Write(LocalData(), newer.data);
    // A regular file whose read fails, even for root: the process's memory file cannot seek to its end.
    std::filesystem::create_symlink("/proc/self/mem", LocalManifest());

    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    auto done = runner_.Start(HybridStartTestAccess::PrepareLocalData(screen.Launcher()));
    runner_.Player().RunUntil([&] { return log->Count("[HT-014] read part1 failed") >= 2 || *done; }, 900);
    ASSERT_FALSE(*done);
    EXPECT_EQ(log->Count("[HT-014] read part1 failed"), log->dialogs.size());
    EXPECT_TRUE(std::filesystem::is_symlink(LocalManifest()));

    // The file reads again: the next round takes it, and the newer pair stays.
    std::filesystem::remove(LocalManifest());
    ScratchFolder::Write(LocalManifest(), newer.manifest);
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return *done; }, 900));
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), newer.manifest);
    EXPECT_EQ(ScratchFolder::Read(LocalData()), newer.data);
    EXPECT_EQ(screen.Launcher().LocalManifest()->Version(), 2);
}

} // namespace
