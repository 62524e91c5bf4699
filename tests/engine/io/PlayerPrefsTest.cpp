/*
 * Checks a key-value store that holds its values in memory and writes them to one JSON file on
 * Save. ResetForTests drops what is in memory, so the next access loads the file again; that is
 * how the tests tell saved values from values merely set. IoTestFolder supplies the data folder,
 * and FileText gives the exact text on disk for comparison. The last tests lay a ScopedFault over
 * that folder to make writes or reads fail, then end it to see the store recover.
 */
#include "engine/io/PlayerPrefs.h"

#include "IoTestFolder.h"
#include "engine/core/Debug.h"
#include "engine/io/FileIo.h"

#include <gtest/gtest.h>

#include <filesystem>

using engine::PlayerPrefs;

namespace {

// Reads the file directly instead of through PlayerPrefs, so values that exist only in memory
// cannot show up in the result.
std::string FileText() {
    auto bytes = ScratchFolder::Read(PlayerPrefs::FilePath());
    return {bytes.begin(), bytes.end()};
}

} // namespace

TEST(PlayerPrefsTest, ValuesKeepTheirKindAndSurviveSaveAndReload) {
    IoTestFolder f;
    PlayerPrefs::SetString("s", "text");
    PlayerPrefs::SetInt("i", -7);
    PlayerPrefs::SetFloat("f", 2.0f);
    PlayerPrefs::Save();
    PlayerPrefs::ResetForTests();

    EXPECT_EQ(PlayerPrefs::GetString("s"), "text");
    EXPECT_EQ(PlayerPrefs::GetInt("i"), -7);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("f"), 2.0f);
    // Read as another kind, a key gives the default.
    EXPECT_EQ(PlayerPrefs::GetInt("s", 5), 5);
    // The key holds -7, but no conversion takes place: asking for a string gives "d", not "-7",
    // and even an int asked for as a float gives the default 1.5.
    EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("i", 1.5f), 1.5f);
    EXPECT_TRUE(PlayerPrefs::HasKey("s"));
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
    EXPECT_EQ(PlayerPrefs::GetString("missing", "dflt"), "dflt");

    PlayerPrefs::DeleteKey("s");
    EXPECT_FALSE(PlayerPrefs::HasKey("s"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("i"));
}

TEST(PlayerPrefsTest, UnsavedValuesAreNotOnDisk) {
    IoTestFolder f;
    PlayerPrefs::SetString("k", "v");
    EXPECT_FALSE(std::filesystem::exists(PlayerPrefs::FilePath()));
    PlayerPrefs::ResetForTests();
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
}

TEST(PlayerPrefsTest, DamagedFileReadsAsEmptyAndIsReplacedOnSave) {
    for (const std::string& damaged :
         {std::string("{\"a\": \"x\", \"b\": 1"), std::string("\x00\xff\xfe garbage", 12),
          std::string("[1,2,3]"), std::string()}) {
        IoTestFolder f;
        ScratchFolder::Write(PlayerPrefs::FilePath(), {damaged.begin(), damaged.end()});
        engine::LogCapture log;
        // In the first sample the pair for "a" is complete before the text breaks off, and still
        // it is not recovered: a file that does not parse as a whole gives no values.
        EXPECT_EQ(PlayerPrefs::GetString("a", "none"), "none");
        EXPECT_FALSE(PlayerPrefs::HasKey("b"));

        PlayerPrefs::SetInt("b", 2);
        PlayerPrefs::Save();
        EXPECT_EQ(FileText(), "{\"b\":2}");
        // The temporary file beside the real one must be gone once Save returns.
        EXPECT_FALSE(std::filesystem::exists(PlayerPrefs::FilePath() + ".tmp"));
        PlayerPrefs::ResetForTests();
        EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
    }
}

TEST(PlayerPrefsTest, SaveReplacesTheWholeFile) {
    IoTestFolder f;
    // Makes the first file far longer than the second. If Save wrote over the old bytes without
    // dropping the rest, a tail of x characters would follow the short JSON.
    PlayerPrefs::SetString("long", std::string(4096, 'x'));
    PlayerPrefs::Save();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetString("k", "v");
    PlayerPrefs::Save();
    EXPECT_EQ(FileText(), "{\"k\":\"v\"}");
}

TEST(PlayerPrefsTest, FollowsTheConfiguredDataFolder) {
    IoTestFolder first;
    PlayerPrefs::SetString("k", "first");
    PlayerPrefs::Save();
    {
        // Moves the data folder while the first one still exists. No reset is called here, so the
        // store itself has to notice the new path and let go of the values loaded for the old one.
        IoTestFolder second;
        EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    }
}

// A Save that the disk refuses leaves the file as it was and the values in memory; it reads as failed until
// a Save succeeds.
TEST(PlayerPrefsTest, ASaveTheDiskRefusesKeepsTheOldFileAndIsKnownToHaveFailed) {
    for (const int error : {ENOSPC, EROFS}) {
        IoTestFolder f;
        PlayerPrefs::SetString("k", "old");
        PlayerPrefs::Save();
        PlayerPrefs::SetString("k", "new");
        {
            // The fault lasts only for this block, so the Save further down meets a working disk
            // and can write the value that stayed in memory.
            engine::fileio::ScopedFault fault({.under = f.data, .writeErrno = error});
            engine::LogCapture log;
            PlayerPrefs::Save();
            EXPECT_EQ(log.Count(error == ENOSPC ? "No space left on device" : "Read-only file system"), 1u);
        }
        EXPECT_TRUE(PlayerPrefs::SaveFailed());
        EXPECT_EQ(FileText(), "{\"k\":\"old\"}");
        EXPECT_FALSE(std::filesystem::exists(PlayerPrefs::FilePath() + ".tmp"));
        EXPECT_EQ(PlayerPrefs::GetString("k"), "new");
        PlayerPrefs::Save();
        EXPECT_FALSE(PlayerPrefs::SaveFailed());
        EXPECT_EQ(FileText(), "{\"k\":\"new\"}");
    }
}

// A file that gives a read error is not taken for an empty one: no Save replaces it while it cannot be
// read, and once it reads, its values are there beside those set meanwhile.
TEST(PlayerPrefsTest, AFileThatCannotBeReadIsNeverReplacedByTheValuesSetMeanwhile) {
    IoTestFolder f;
    PlayerPrefs::SetString("kept", "v");
    PlayerPrefs::SetString("changed", "old");
    PlayerPrefs::Save();
    PlayerPrefs::ResetForTests();
    {
        // Starts after the reset, so the first Get has to load the file and runs into the error.
        engine::fileio::ScopedFault fault({.under = f.data, .readErrno = EIO});
        EXPECT_EQ(PlayerPrefs::GetString("kept", "none"), "none");
        PlayerPrefs::SetString("changed", "new");
        PlayerPrefs::Save();
        // Only reading is broken here and a write could go through. Save must hold back by itself,
        // because writing now would lose "kept", which it has never seen.
        EXPECT_TRUE(PlayerPrefs::SaveFailed());
    }
    EXPECT_EQ(FileText(), "{\"changed\":\"old\",\"kept\":\"v\"}");
    EXPECT_EQ(PlayerPrefs::GetString("kept"), "v");
    // When the late load is merged, a value set in the meantime wins over the one in the file, so
    // "changed" is "new" and not "old".
    EXPECT_EQ(PlayerPrefs::GetString("changed"), "new");
    PlayerPrefs::Save();
    EXPECT_EQ(FileText(), "{\"changed\":\"new\",\"kept\":\"v\"}");
}
