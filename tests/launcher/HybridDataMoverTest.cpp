// The mover: packaged file to the persistent data folder, progress kept between attempts, no temporary left.
#include "launcher/HybridDataMover.h"

#include "base/MD5Helper.h"
#include "engine/io/Application.h"
#include "support/BytesOf.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ZorvaHybrid;

namespace {

// A mover that lets the test act after each attempt.
class ObservedMover : public HybridDataMover {
public:
    using HybridDataMover::HybridDataMover;
    // Runs once the real attempt is over, so a test can inspect the progress made and change the
    // files before the next attempt starts.
    std::function<void(ObservedMover&)> afterAttempt;
    int attempts = 0;

protected:
    engine::Routine OperationAction() override {
        // Counted before the real work begins, so an attempt that fails is included.
        ++attempts;
        co_await HybridDataMover::OperationAction();
        if (afterAttempt) afterAttempt(*this);
    }
};

class HybridDataMoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Packaged files and persistent data get separate scratch folders, so listing the data
        // folder shows just what the mover has left there.
        engine::ApplicationConfig config;
        config.appFolder = app_.Path().string();
        config.dataFolder = data_.Path().string();
        engine::Application::Configure(config);
    }
    void TearDown() override { engine::Application::ResetForTests(); }
    // The path comes from the application's configuration, so it is valid only after SetUp has
    // configured it.
    std::string Packaged(const std::string& name) const { return engine::Application::streamingAssetsPath() + "/" + name; }

    ScratchFolder app_;
    ScratchFolder data_;
    ManualFrameRunner runner_;
};

TEST_F(HybridDataMoverTest, CopiesThePackagedFileAndLeavesNoTemporary) {
    ScratchFolder::Write(Packaged("__zrvm"), BytesOf("packaged manifest"));
    auto mover = std::make_shared<HybridDataMover>("__zrvm", "game_cli", MD5Helper::String2MD5("packaged manifest"),
                                                   3, 30, true);
    // Both paths are known before the operation runs. The temporary lies beside its target, with
    // "@temp@" added to the name.
    EXPECT_EQ(mover->LocalPath(), data_ / "game_cli");
    EXPECT_EQ(mover->LocalTempPath(), data_ / "game_cli@temp@");
    // The old copy has 27 bytes and the new content 17, so writing over it without replacing it
    // would leave an old tail that the comparison below detects.
    ScratchFolder::Write(mover->LocalPath(), BytesOf("an older, longer local copy"));
    ASSERT_TRUE(runner_.Run(mover->Operation()));
    EXPECT_TRUE(mover->Success());
    EXPECT_EQ(ScratchFolder::Read(mover->LocalPath()), BytesOf("packaged manifest"));
    EXPECT_EQ(data_.Entries(), std::vector<std::string>{"game_cli"});
}

TEST_F(HybridDataMoverTest, FailedWriteIsRetriedWithoutReadingThePackagedFileAgain) {
    ScratchFolder::Write(Packaged("__zrvm"), BytesOf("packaged manifest"));
    auto mover = std::make_shared<ObservedMover>("__zrvm", std::nullopt, 3, 30, true);
    // A folder in the temporary's place makes the first write fail.
    ScratchFolder::Write(mover->LocalTempPath() + "/blocker", BytesOf("x"));
    // Between the two attempts the obstacle is removed and the packaged file deleted. The second
    // attempt can then succeed only with the bytes kept from the first.
    mover->afterAttempt = [this](ObservedMover& m) {
        if (m.attempts != 1) return;
        // This is the state that a retry builds on: the bytes have been read, but the temporary
        // has not been written.
        EXPECT_TRUE(m.Data().has_value());
        EXPECT_FALSE(m.WroteToTemp());
        std::filesystem::remove_all(m.LocalTempPath());
        std::filesystem::remove(Packaged("__zrvm")); // a second read would now fail
    };
    ASSERT_TRUE(runner_.Run(mover->Operation()));
    EXPECT_TRUE(mover->Success());
    EXPECT_EQ(mover->attempts, 2);
    EXPECT_EQ(ScratchFolder::Read(mover->LocalPath()), BytesOf("packaged manifest"));
}

TEST_F(HybridDataMoverTest, NeverSucceedsWithoutGoodPackagedBytesAndWritesNothing) {
    ScratchFolder::Write(Packaged("empty"), {});
    ScratchFolder::Write(Packaged("other"), BytesOf("other bytes"));
    struct Case {
        const char* file;
        std::optional<std::string> md5;
    };
    // A missing file, an empty one (its writer refuses empty data), one whose hash differs.
    for (const Case& c : {Case{"missing", std::nullopt}, Case{"empty", std::nullopt},
                          Case{"other", MD5Helper::String2MD5("expected bytes")}}) {
        // Without a local name this constructor takes the hash as its second argument; nullopt
        // means that no hash is expected.
        auto mover = std::make_shared<HybridDataMover>(c.file, c.md5, 3, 30, true);
        ASSERT_TRUE(runner_.Run(mover->Operation()));
        EXPECT_FALSE(mover->Success()) << c.file;
        // None of the three causes is final by itself, so the attempts are used up and the error
        // names the limit, not the cause.
        EXPECT_EQ(mover->Error(), std::optional<std::string>("Operation failed, max retry reached :3")) << c.file;
    }
    // Checked after the three cases together: neither a target nor a temporary may remain, so bad
    // bytes cannot be mistaken for a finished copy.
    EXPECT_TRUE(data_.Entries().empty());
}

TEST_F(HybridDataMoverTest, EmptyPackagedPathFailsTheInputCheck) {
    auto mover = std::make_shared<HybridDataMover>("", std::nullopt, 3, 30, true);
    ASSERT_TRUE(runner_.Run(mover->Operation()));
    // The error is the input check's and not the attempt limit's, so the operation stopped before
    // trying to read.
    EXPECT_EQ(mover->Error(), std::optional<std::string>("Save to  failed localPath is null or empty"));
}

} // namespace
