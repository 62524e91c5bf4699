#include "base/BaseDefine.h"

#include "BaseTestFolder.h"
#include "base/CryptoHelper_AES.h"
#include "engine/core/Debug.h"
#include "engine/io/FileIo.h"
#include "engine/io/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

using engine::PlayerPrefs;

namespace {

// gtest builds a new fixture object for each test, so `pluginCalls` starts at 0 and `f` runs its
// resets both before and after the test body.
struct BaseDefineTest : ::testing::Test {
    BaseTestFolder f;
    int pluginCalls = 0;
    // The device plug-in answers `id` (none when empty) and counts its calls.
    void DevicePlugin(std::string id) {
        // The handler captures `this` to reach `pluginCalls`, so it must not be called after the
        // fixture is gone; the destructor of `f` resets the Java registry.
        engine::JavaRegistry::Define("com.zorvagames.device.DeviceUtils").staticMethods["GetDeviceID"] =
            [this, id](const engine::JavaArgs&) -> engine::JavaValue {
            ++pluginCalls;
            if (id.empty()) return std::monostate{};
            return id;
        };
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(f.Data(name)); }
    // uvid.bin holds "key;uid", and the key in it is the fake one, not the key given to
    // SaveAuthKey.
    std::string FakeKeyInFile() const { return BaseDefine::ExtractAuthKey(f.ReadData("uvid.bin")); }
};

// The groups have the 8-4-4-4-12 lengths of a GUID but allow all of a-z, so a hexadecimal GUID
// matches as well.
const std::regex kFakeKey("[a-z0-9]{8}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{12}");

} // namespace

TEST_F(BaseDefineTest, FirstRunAsksThePluginAndStoresTheDeviceId) {
    DevicePlugin("dev-123");
    engine::LogCapture log;
    // With nothing stored, the key is empty while the user id is the text "0", not an empty text.
    EXPECT_EQ(BaseDefine::GetAuthKey(), "");
    EXPECT_EQ(BaseDefine::GetUserId(), "0");
    EXPECT_EQ(BaseDefine::GetDeviceId(), "dev-123");
    EXPECT_EQ(f.ReadData("dvid.bin"), "dev-123");
    PlayerPrefs::ResetForTests(); // the preference was saved to disk
    EXPECT_EQ(PlayerPrefs::GetString("DeviceId"), "dev-123");
    EXPECT_EQ(BaseDefine::GetDeviceId(), "dev-123");
    EXPECT_EQ(pluginCalls, 1); // kept in memory

    // Only the copy in memory is dropped here. dvid.bin stays, so the next read finds the id
    // without a second plug-in call.
    BaseDefine::ClearDeviceId();
    EXPECT_EQ(BaseDefine::GetDeviceId(), "dev-123");
    EXPECT_EQ(pluginCalls, 1); // read from the file
    EXPECT_TRUE(log.Contains("Read DID dev-123"));
    EXPECT_TRUE(std::filesystem::is_directory(f.Data("playericons")));
}

TEST_F(BaseDefineTest, APluginWithoutAnIdGivesANewGuid) {
    DevicePlugin("");
    engine::LogCapture log;
    std::string id = BaseDefine::GetDeviceId();
    EXPECT_TRUE(
        std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << id;
    EXPECT_EQ(f.ReadData("dvid.bin"), id);
    EXPECT_TRUE(log.Contains("Create DID " + id));
}

TEST_F(BaseDefineTest, APreferenceOnlyDeviceIdIsNotCopiedToTheFile) {
    DevicePlugin("from-plugin");
    // Only the preference is set. It wins over the plug-in, which is why the call count stays 0.
    PlayerPrefs::SetString("DeviceId", "from-pref");
    EXPECT_EQ(BaseDefine::GetDeviceId(), "from-pref");
    EXPECT_FALSE(Exists("dvid.bin"));
    EXPECT_EQ(pluginCalls, 0);
}

// A device id file that gives a read error keeps its id: the run goes on with another, which replaces
// neither the file nor anything else, and the file's id is back once it reads.
TEST_F(BaseDefineTest, AnUnreadableDeviceIdFileIsNeverReplaced) {
    DevicePlugin("from-plugin");
    ScratchFolder::Write(f.Data("dvid.bin"), {'d', 'e', 'v', '-', '1'});
    {
        engine::fileio::ScopedFault eio({.under = f.data, .readErrno = EIO});
        EXPECT_EQ(BaseDefine::GetDeviceId(), "from-plugin");
    }
    EXPECT_EQ(f.ReadData("dvid.bin"), "dev-1");
    BaseDefine::ClearDeviceId();
    EXPECT_EQ(BaseDefine::GetDeviceId(), "dev-1");
}

TEST_F(BaseDefineTest, AFailingPluginRaises) {
    // With the class unregistered the call must throw, and the handle count then shows that the
    // exceptional path released what it had opened.
    engine::JavaRegistry::Unregister("com.zorvagames.device.DeviceUtils");
    EXPECT_THROW(BaseDefine::GetDeviceId(), engine::JavaException);
    EXPECT_EQ(engine::JavaRegistry::OpenHandles(), 0);
}

TEST_F(BaseDefineTest, SaveAuthKeyStoresEveryForm) {
    BaseDefine::SaveAuthKey("real-key", 42);
    EXPECT_EQ(BaseDefine::UserId(), 42);
    EXPECT_EQ(BaseDefine::GetUserId(), "42");
    EXPECT_EQ(BaseDefine::GetAuthKey(), "real-key");
    // One save leaves three stored forms: the fake key with the user id in uvid.bin, the real key
    // encrypted in "tunnel", and key and id encrypted together in the AuthKey preference.
    EXPECT_TRUE(std::regex_match(FakeKeyInFile(), kFakeKey)) << FakeKeyInFile();
    EXPECT_EQ(BaseDefine::ExtractUID(f.ReadData("uvid.bin")), "42");
    EXPECT_EQ(CryptoHelper_AES::DecryptString(f.ReadData("tunnel")), "real-key");
    PlayerPrefs::ResetForTests();
    EXPECT_EQ(PlayerPrefs::GetString("UsingTunnel"), "1");
    std::string pref = PlayerPrefs::GetString("AuthKey");
    EXPECT_EQ(pref.find(';'), std::string::npos); // not in the clear
    EXPECT_EQ(CryptoHelper_AES::DecryptString(pref), "real-key;42");
}

TEST_F(BaseDefineTest, TheFakeKeyIsKeptForOneUserAndRenewedForAnother) {
    // The real key changes from key-a to key-b while the user stays 7, so the fake key must stay
    // too. Only the later change to user 8 renews it.
    BaseDefine::SaveAuthKey("key-a", 7);
    const std::string first = FakeKeyInFile();
    BaseDefine::SaveAuthKey("key-b", 7);
    EXPECT_EQ(FakeKeyInFile(), first);

    BaseDefine::SaveAuthKey("key-b", 8);
    const std::string second = FakeKeyInFile();
    EXPECT_NE(second, first);

    BaseDefine::SaveAuthKey(second, 8); // a key equal to the fake key renews it
    EXPECT_NE(FakeKeyInFile(), second);
    EXPECT_EQ(BaseDefine::GetAuthKey(), second);
}

TEST_F(BaseDefineTest, AnEmptyKeyChangesNothing) {
    // An empty key must stop the save before anything is touched: the user id 5 is not taken over
    // either.
    BaseDefine::SaveAuthKey("", 5);
    EXPECT_EQ(BaseDefine::UserId(), 0);
    EXPECT_FALSE(Exists("uvid.bin"));
    EXPECT_FALSE(Exists("tunnel"));
    EXPECT_FALSE(PlayerPrefs::HasKey("AuthKey"));
}

TEST_F(BaseDefineTest, AuthKeyReadsTheClearFormAndFallsBackToTheFakeKey) {
    PlayerPrefs::SetString("AuthKey", "old-key;99"); // stored by an earlier version
    EXPECT_EQ(BaseDefine::GetAuthKey(), "old-key");

    BaseDefine::SaveAuthKey("new-key", 3);
    const std::string fake = FakeKeyInFile();
    // Without the preference only the fake key in uvid.bin is used, although "tunnel" was written
    // by the same save.
    PlayerPrefs::DeleteKey("AuthKey");
    EXPECT_EQ(BaseDefine::GetAuthKey(), fake);
    // A preference that neither splits at ';' nor decrypts counts as absent instead of raising.
    PlayerPrefs::SetString("AuthKey", "not a cipher text");
    EXPECT_EQ(BaseDefine::GetAuthKey(), fake);
}

TEST_F(BaseDefineTest, UserIdFromTheFileWhileNoneIsSaved) {
    // The file is written directly, so no user id is held in memory and the second piece of
    // "fk;12" is used.
    ScratchFolder::Write(f.Data("uvid.bin"), {'f', 'k', ';', '1', '2'});
    EXPECT_EQ(BaseDefine::GetUserId(), "12");
    // A file without a second piece gives an empty text, unlike the "0" returned when there is no
    // file at all.
    ScratchFolder::Write(f.Data("uvid.bin"), {'f', 'k', ';'});
    EXPECT_EQ(BaseDefine::GetUserId(), "");
}

TEST_F(BaseDefineTest, Settings) {
    EXPECT_EQ(BaseDefine::SERVER_GAME_URL(), "10.0.0.1:10812");
    EXPECT_EQ(BaseDefine::PLATFROM_FOLDER(), "android/");
    EXPECT_EQ(BaseDefine::GetServerPlatformType(), 1);

    EXPECT_EQ(BaseDefine::SERVER_CDN_URL(), "");
    // The address is the chosen base, then "normal_res/", then the platform folder. Both parts
    // must bring their own closing slash.
    BaseDefine::SetCDNPath({"http://c1/", "http://c2/"});
    EXPECT_EQ(BaseDefine::SERVER_CDN_URL(), "http://c1/normal_res/android/");
    // The index moves 0, 1 and back to 0, so two entries are enough to show the wrap-around.
    BaseDefine::ChangeCDNPath();
    EXPECT_EQ(BaseDefine::SERVER_CDN_URL(), "http://c2/normal_res/android/");
    BaseDefine::ChangeCDNPath();
    EXPECT_EQ(BaseDefine::SERVER_CDN_URL(), "http://c1/normal_res/android/");

    RuntimeData::ResetForTests(RuntimeData::FromJson({{"_serverSSOUrls", {"a", "b"}}}));
    BaseDefine::ChangeSSOPath();
    EXPECT_EQ(BaseDefine::SSOUrlIndex(), 1);
    // Index 1 is saved, then the next change moves only the value in memory to 0. After the reset,
    // reading 1 proves that the change itself does not save.
    BaseDefine::SaveCurrentSSOIndex();
    BaseDefine::ChangeSSOPath();
    EXPECT_EQ(BaseDefine::SSOUrlIndex(), 0);
    BaseDefine::ResetForTests();
    EXPECT_EQ(BaseDefine::SSOUrlIndex(), 1); // from the preference

    EXPECT_EQ(BaseDefine::GetOfflineUrl(), "");
    BaseDefine::OfflineNotifyUrl = "http://n";
    EXPECT_EQ(BaseDefine::GetOfflineUrl(), ""); // no user id
    BaseDefine::SaveAuthKey("k", 5);
    EXPECT_EQ(BaseDefine::GetOfflineUrl(), "http://n/getNoticeMsg?uid=5");
    // A negative user id counts as no user, so the notice address is empty even though the base
    // address is set.
    BaseDefine::SaveAuthKey("k", -1);
    EXPECT_EQ(BaseDefine::GetOfflineUrl(), "");
}

TEST_F(BaseDefineTest, FileHelpersNeverRaise) {
    EXPECT_EQ(BaseDefine::LoadFromFile(f.Data("missing")), "");
    // The parent folders do not exist and are not created; the write is given up silently, so a
    // caller gets no sign of it.
    BaseDefine::SaveToFile(f.Data("no/such/folder/x"), "text"); // dropped
    BaseDefine::SaveToFile(f.Data("x"), "t\xC3\xA9xt");
    EXPECT_EQ(BaseDefine::LoadFromFile(f.Data("x")), "t\xC3\xA9xt");
    // Both files start with a byte order mark, which must select the decoding and not appear in
    // the text. In the second, FF FE means little-endian UTF-16, so 'h' is followed by a zero
    // byte.
    ScratchFolder::Write(f.Data("bom8"), {0xEF, 0xBB, 0xBF, 'h', 'i'});
    ScratchFolder::Write(f.Data("bom16"), {0xFF, 0xFE, 'h', 0, 'i', 0});
    EXPECT_EQ(BaseDefine::LoadFromFile(f.Data("bom8")), "hi");
    EXPECT_EQ(BaseDefine::LoadFromFile(f.Data("bom16")), "hi");
}

// Text is split at ';' and empty pieces are skipped before counting: ";;a;;b" becomes a, b, so the
// key is "a" and the user id "b". "a;" has one piece and therefore no user id.
TEST(BaseDefinePiecesTest, ExtractDropsEmptyPieces) {
    EXPECT_EQ(BaseDefine::ExtractAuthKey(""), "");
    EXPECT_EQ(BaseDefine::ExtractAuthKey(";;a;b"), "a");
    EXPECT_EQ(BaseDefine::ExtractUID(";;a;;b"), "b");
    EXPECT_EQ(BaseDefine::ExtractUID("a;"), "");
    EXPECT_EQ(BaseDefine::ExtractAuthKey(";"), "");
}
