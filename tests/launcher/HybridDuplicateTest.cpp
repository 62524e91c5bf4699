// The launcher's identity reader over a temporary persistent data folder.
#include "launcher/HybridDuplicate.h"

#include "base/BuildSettings.h"
#include "base/CryptoHelper_AES.h"
#include "engine/io/Application.h"
#include "engine/io/FileIo.h"
#include "engine/io/PlayerPrefs.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ZorvaHybrid;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, preferences and reader state, because HybridDuplicate and
// PlayerPrefs are static and would carry values from one test into the next.
class HybridDuplicateTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ApplicationConfig config;
        config.appFolder = dir_.string();
        config.dataFolder = (dir_ / "data").string();
        engine::Application::Configure(config);
        engine::PlayerPrefs::ResetForTests();
        BuildSettings::Values v;
        v.stringCipherKey = "Zk3r9QmT2wXa7LpB";
        BuildSettings::Set(v);
        HybridDuplicate::ResetForTests();
    }
    void TearDown() override {
        engine::PlayerPrefs::ResetForTests();
        HybridDuplicate::ResetForTests();
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // next Get call finds the complete text, and binary mode keeps the bytes as given, such as the
    // byte order mark used below.
    void Write(const char* name, const std::string& text) {
        std::ofstream(fs::path(engine::Application::persistentDataPath()) / name, std::ios::binary) << text;
    }
    ScratchFolder scratch_;
    // Initialised from scratch_, so it has to be declared after it.
    const fs::path& dir_ = scratch_.Path();
};

// A missing file gives nullopt, which is not kept, so the id is found once the file appears. After
// 123 has been read, the later 999 goes unnoticed.
TEST_F(HybridDuplicateTest, UserIdIsReadOnceAndKept) {
    EXPECT_EQ(HybridDuplicate::GetUserId(), std::nullopt);
    Write("uvid.bin", "fakekey;123");
    EXPECT_EQ(HybridDuplicate::GetUserId(), "123");
    Write("uvid.bin", "fakekey;999");
    EXPECT_EQ(HybridDuplicate::GetUserId(), "123");
}

// An empty field is skipped, so "k;;42" gives 42, and a leading byte order mark does no harm.
// "abc" gives -1, while "a1" comes back unchanged.
TEST_F(HybridDuplicateTest, UserIdFieldForms) {
    struct Case {
        const char* file;
        const char* uid;
    } cases[] = {{"k;abc", "-1"}, {"k;;42", "42"}, {"k;a1", "a1"}, {"\xEF\xBB\xBFk;7", "7"}};
    for (const auto& c : cases) {
        HybridDuplicate::ResetForTests();
        Write("uvid.bin", c.file);
        EXPECT_EQ(HybridDuplicate::GetUserId(), c.uid) << c.file;
        // The fallback -1 is kept just like a real id: k;555 has no effect until the next reset.
        Write("uvid.bin", "k;555");
        EXPECT_EQ(HybridDuplicate::GetUserId(), c.uid) << "kept: " << c.file;
    }
}

// Unlike -1, an empty id is not kept, so the file is read again on the next call and gives 8.
TEST_F(HybridDuplicateTest, UserIdWithoutSecondFieldIsEmptyAndReadAgain) {
    Write("uvid.bin", "onlykey");
    EXPECT_EQ(HybridDuplicate::GetUserId(), "");
    Write("uvid.bin", "onlykey;8");
    EXPECT_EQ(HybridDuplicate::GetUserId(), "8");
}

// The sources are added from the weakest to the strongest without removing the earlier ones, and
// each call sees the change at once because the auth key is not kept as the user id is.
TEST_F(HybridDuplicateTest, AuthKeySources) {
    Write("uvid.bin", "fakekey;1");
    EXPECT_EQ(HybridDuplicate::GetAuthKey(), "fakekey");

    // With this preference set, the key in uvid.bin no longer counts, and the result is empty
    // until a tunnel file exists.
    engine::PlayerPrefs::SetString("UsingTunnel", "1");
    EXPECT_EQ(HybridDuplicate::GetAuthKey(), "");

    Write("tunnel", CryptoHelper_AES::EncryptString("realkey"));
    EXPECT_EQ(HybridDuplicate::GetAuthKey(), "realkey");

    // The preference wins over the tunnel file, and the key is the text before the semicolon.
    engine::PlayerPrefs::SetString("AuthKey", CryptoHelper_AES::EncryptString("prefkey;1"));
    EXPECT_EQ(HybridDuplicate::GetAuthKey(), "prefkey");
    engine::PlayerPrefs::SetString("AuthKey", "clearkey;2"); // the clear form of earlier versions
    EXPECT_EQ(HybridDuplicate::GetAuthKey(), "clearkey");
}

// UsingTunnel is not set here: the presence of the file is enough for it to be decrypted, and the
// failure reaches the caller instead of falling back to another source.
TEST_F(HybridDuplicateTest, TunnelThatDoesNotDecryptRaises) {
    Write("tunnel", "not base64 !!");
    EXPECT_ANY_THROW(HybridDuplicate::GetAuthKey());
}

// A copy in dvid.bin would win over the preference from then on, as the next test shows, and hide
// later changes to it.
TEST_F(HybridDuplicateTest, DeviceIdFromThePreferenceIsNotCopiedToTheFile) {
    engine::PlayerPrefs::SetString("DeviceId", "dev-42");
    EXPECT_EQ(HybridDuplicate::GetDeviceId(), "dev-42");
    EXPECT_FALSE(fs::exists(fs::path(engine::Application::persistentDataPath()) / "dvid.bin"));
}

TEST_F(HybridDuplicateTest, DeviceIdFileWinsOverThePreference) {
    Write("dvid.bin", "file-id");
    engine::PlayerPrefs::SetString("DeviceId", "pref-id");
    EXPECT_EQ(HybridDuplicate::GetDeviceId(), "file-id");
}

TEST_F(HybridDuplicateTest, AnUnreadableDeviceIdFileIsNeverReplaced) {
    Write("dvid.bin", "dev-1");
    const std::string file = (fs::path(engine::Application::persistentDataPath()) / "dvid.bin").string();
    {
        engine::fileio::ScopedFault eio(
            {.under = engine::Application::persistentDataPath(), .readErrno = EIO});
        EXPECT_NE(HybridDuplicate::GetDeviceId(), "");
    }
    EXPECT_EQ(HybridDuplicate::LoadFromFile(file), "dev-1");
}

// On a full disk the device id file keeps the id it had (a write truncating it in place would lose it), and
// the new one is written before the next read of the identity once there is room.
TEST_F(HybridDuplicateTest, ADeviceIdTheDiskRefusedKeepsTheOldFileAndIsWrittenLater) {
    Write("dvid.bin", "dev-1");
    const std::string file = (fs::path(engine::Application::persistentDataPath()) / "dvid.bin").string();
    {
        engine::fileio::ScopedFault full(
            {.under = engine::Application::persistentDataPath(), .writeErrno = ENOSPC});
        HybridDuplicate::SaveToFile(file, "dev-2");
        EXPECT_EQ(HybridDuplicate::LoadFromFile(file), "dev-1");
        EXPECT_EQ(HybridDuplicate::GetDeviceId(), "dev-2"); // what waits to be written
    }
    EXPECT_EQ(HybridDuplicate::GetUserId(), std::nullopt);
    EXPECT_EQ(HybridDuplicate::LoadFromFile(file), "dev-2");
}

} // namespace
