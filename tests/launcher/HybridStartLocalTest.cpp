// The local check and repair: which packaged files are copied for each state of the local pair, and the
// recovery from a local manifest that can never be read.
#include "base/RuntimeData.h"
#include "base/BaseDefine.h"
#include "engine/io/Application.h"
#include "engine/tasks/ThreadPool.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "support/HeldPoolThreads.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace ZorvaHybrid;

namespace {

// Sets up version 1 as the packaged pair and leaves the local files to each test. The version 2
// pair is only built here, for tests that need a local state or data that differs from the
// package.
class HybridStartLocalTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();
        packaged_ = TestPackage::Make({BytesOf("meta v1")}, {BytesOf("module v1")}, 1);
        // The module is longer as well as different, so the two packages differ in data length and
        // not just in hash.
        newer_ = TestPackage::Make({BytesOf("meta v2")}, {BytesOf("module v2, longer")}, 2);
        // The manifest goes under "__zrvm" and its data under "__zrvh". Replacing just one of them
        // gives a packaged copy that contradicts itself.
        ScratchFolder::Write(Streaming("__zrvm"), packaged_.manifest);
        ScratchFolder::Write(Streaming("__zrvh"), packaged_.data);
    }
    std::string Streaming(const std::string& name) const { return engine::Application::streamingAssetsPath() + "/" + name; }

    // Runs the local check to its end; the dialogs it showed are in the log.
    std::shared_ptr<LauncherTestScreen::Log> Check(LauncherTestScreen& screen) {
        auto log = screen.Record(runner_.Player());
        EXPECT_TRUE(runner_.Run(HybridStartTestAccess::PrepareLocalData(screen.Launcher())));
        return log;
    }

    TestPackage packaged_, newer_;
};

// The pair is judged by whether manifest and data agree, not by version: a consistent version 2
// pair survives next to a version 1 package.
TEST_F(HybridStartLocalTest, RepairsTheLocalPairFromThePackagedCopy) {
    struct Case {
        const char* name;
        // nullopt means that the file does not exist, which is a different state from an empty
        // array, written as a file of 0 bytes.
        std::optional<ByteArray> manifest, data; // the local files before the check; none: missing
        ByteArray wantManifest, wantData;
    };
    // Matches neither the packaged nor the newer manifest, so restoring the manifest alone cannot
    // repair this state and the data must be copied too.
    const ByteArray oldData = TestPackage::Make({BytesOf("meta v0")}, {}, 0).data;
    const Case cases[] = {
        {"first start", std::nullopt, std::nullopt, packaged_.manifest, packaged_.data},
        {"data missing", packaged_.manifest, std::nullopt, packaged_.manifest, packaged_.data},
        {"consistent pair is kept", newer_.manifest, newer_.data, newer_.manifest, newer_.data},
        // The manifest was saved, the data never was: the packaged manifest describes the old data.
        {"manifest newer than data", newer_.manifest, packaged_.data, packaged_.manifest, packaged_.data},
        {"manifest newer than other data", newer_.manifest, oldData, packaged_.manifest, packaged_.data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the files of the case before must go first. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(LocalManifest());
        std::filesystem::remove(LocalData());
        if (c.manifest) ScratchFolder::Write(LocalManifest(), *c.manifest);
        if (c.data) ScratchFolder::Write(LocalData(), *c.data);

        LauncherTestScreen screen;
        auto log = Check(screen);
        EXPECT_TRUE(log->dialogs.empty());
        EXPECT_EQ(ScratchFolder::Read(LocalManifest()), c.wantManifest);
        EXPECT_EQ(ScratchFolder::Read(LocalData()), c.wantData);
        ASSERT_TRUE(screen.Launcher().LocalManifest());
        // The record held in memory must describe the data now on disk, not the data found when
        // the check began.
        EXPECT_EQ(*screen.Launcher().LocalManifest()->HashOut(), MD5Helper::Bytes2MD5(c.wantData));
        // Both steps are reported in each case, even when the pair is kept and nothing is copied.
        EXPECT_EQ(log->progress, (std::vector<std::string>{"0.10 Checking config", "0.15 Preparing config"}));
    }
}

// The local data is here: its hash is never cut off at the deadline. With a free pool the first look at it
// comes at 31 s of a 30 s limit, long before 32 MiB are hashed, and the hash under way is waited for; with
// every worker held the check hashes it itself. Either way the consistent pair is kept, with no dialog.
TEST_F(HybridStartLocalTest, TheLocalDatasHashOutlivesItsDeadline) {
    ByteArray meta(size_t{32} << 20);
    for (size_t i = 0; i < meta.size(); ++i) meta[i] = static_cast<uint8_t>(i * 13 + i / 3001);
    const TestPackage large = TestPackage::Make({meta}, {}, 2);
    int workers = 0, io = 0;
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "every worker held" : "a late first look");
        ScratchFolder::Write(LocalManifest(), large.manifest);
        ScratchFolder::Write(LocalData(), large.data);
        LauncherTestScreen screen;
        auto log = screen.Record(runner_.Player());
        engine::ThreadPool::GetMaxThreads(workers, io); // as the launcher set them
        {
            std::optional<HeldPoolThreads> hold;
            if (held) hold.emplace(workers);
            ASSERT_TRUE(runner_.Run(HybridStartTestAccess::PrepareLocalData(screen.Launcher()),
                                    held ? 1e4 : 1e5, /*dt=*/held ? 0.5 : 31))
                << "the check never ended";
        }
        EXPECT_TRUE(log->dialogs.empty()) << log->dialogs[0];
        EXPECT_EQ(ScratchFolder::Read(LocalData()), large.data);
        ASSERT_TRUE(screen.Launcher().LocalManifest());
        EXPECT_EQ(*screen.Launcher().LocalManifest()->HashOut(), MD5Helper::Bytes2MD5(large.data));
    }
    HeldPoolThreads drained(workers); // every thread in here: the work taken back has let go
}

// If the held record were believed, its hash would match the local data, the pair would look
// consistent and the missing manifest file would not be restored.
TEST_F(HybridStartLocalTest, ARecordHeldFromBeforeIsForgottenWhenTheCheckStarts) {
    // The record describes the local data, but the manifest file it came from is gone.
    ScratchFolder::Write(LocalData(), packaged_.data);
    LauncherTestScreen screen;
    HybridStartTestAccess::SetLocalManifest(screen.Launcher(), packaged_.record);
    Check(screen);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), packaged_.manifest);
}

TEST_F(HybridStartLocalTest, AHashInOtherLetterCaseIsADifferentHash) {
    auto lower = packaged_.HashOut();
    // The unsigned char parameter matters: std::tolower is undefined for negative values of a
    // signed char. Digits pass through unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // The content equals the packaged one, and only the letter case of the hash makes the pair
    // disagree. Version 7 marks this manifest, so finding version 1 afterwards proves that it was
    // replaced.
    auto lying = TestPackage::Make({BytesOf("meta v1")}, {BytesOf("module v1")}, 7, 0, lower);
    ScratchFolder::Write(LocalManifest(), lying.manifest);
    ScratchFolder::Write(LocalData(), packaged_.data);

    LauncherTestScreen screen;
    Check(screen);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), packaged_.manifest);
    EXPECT_EQ(screen.Launcher().LocalManifest()->Version(), 1);
}

TEST_F(HybridStartLocalTest, AnUnreadableLocalManifestIsReportedOnceAndRepaired) {
    struct Case {
        const char* name;
        ByteArray manifest;
        const char* failure;
    };
    ByteArray cut(packaged_.manifest.begin(), packaged_.manifest.begin() + 21); // not whole cipher blocks
    // The expected code tells which step noticed the damage: an empty file already fails to read,
    // while the other two are read and then fail the check.
    const Case cases[] = {
        {"0 bytes", {}, "[HT-014] read part1 failed"},
        {"cut short while saved", cut, "[HT-015] check part1 failed"},
        {"not a manifest", PackageCrypt(true, BytesOf("no record here")), "[HT-015] check part1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder::Write(LocalManifest(), c.manifest);
        ScratchFolder::Write(LocalData(), packaged_.data);

        LauncherTestScreen screen;
        auto log = Check(screen);
        // Exactly one dialog means that the try after it found a repaired file. The assertion also
        // guards the access to dialogs[0].
        ASSERT_EQ(log->dialogs.size(), 1u);
        EXPECT_EQ(log->dialogs[0].rfind(c.failure, 0), 0u) << log->dialogs[0];
        EXPECT_EQ(ScratchFolder::Read(LocalManifest()), packaged_.manifest);
        EXPECT_EQ(ScratchFolder::Read(LocalData()), packaged_.data);
    }
}

TEST_F(HybridStartLocalTest, ABrokenPackagedCopyKeepsItsRetryDialogComing) {
    ScratchFolder::Write(Streaming("__zrvh"), newer_.data); // does not match the packaged manifest
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    // The broken package fails on every retry, so the routine is started and watched instead of
    // run to its end as Check does.
    auto done = runner_.Start(HybridStartTestAccess::PrepareLocalData(screen.Launcher()));
    runner_.Player().RunUntil([&] { return log->Count("[HT-003] read part0 h failed") >= 2; }, 600);
    EXPECT_FALSE(*done);
    EXPECT_GE(log->Count("[HT-003] read part0 h failed"), 2u);
    // Data that does not match the manifest must not be left behind as the local file.
    EXPECT_FALSE(std::filesystem::exists(LocalData()));
}

} // namespace
