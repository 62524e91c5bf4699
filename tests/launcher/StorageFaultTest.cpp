// The launcher's steps on a disk that fails as a phone's does: full, read-only, or giving read errors. For
// each step and fault: the dialog the user sees, the cause its report carries, the pair the data folder
// holds (and no temporary beside it); then the disk is well again and "TryAgain" ends the step in the same
// run, downloading nothing that was already here.
#include "base/BaseDefine.h"
#include "base/CryptoHelper_AES.h"
#include "engine/io/Application.h"
#include "engine/io/FileIo.h"
#include "engine/io/PlayerPrefs.h"
#include "launcher/HybridDuplicate.h"
#include "launcher/Multilanguage.h"
#include "support/FaultyServer.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace ZorvaHybrid;
namespace fileio = engine::fileio;

namespace {

class StorageFaultTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();
        v1_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module one")}, 1);
        v2_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module two!")}, 2);
        ScratchFolder::Write(engine::Application::streamingAssetsPath() + "/__zrvm", v1_.manifest);
        ScratchFolder::Write(engine::Application::streamingAssetsPath() + "/__zrvh", v1_.data);
        const std::string game = (cdn_.Path() / "csharp_res/android/game/").string();
        ScratchFolder::Write(game + "m", v2_.manifest);
        ScratchFolder::Write(game + "h", v2_.data);
        ScratchFolder::Write(
            game + "patch/" + v1_.HashOut(),
            PackageCrypt(true, MakeBsdiffPatch(v1_.plain, v2_.plain, scratch_.Path().string())));
    }
    void TearDown() override {
        fileio::ClearFault();
        HybridDuplicate::ResetForTests();
        engine::PlayerPrefs::ResetForTests();
        LauncherFixture::TearDown();
    }

    // The patch list: with the line from v1, or empty (the full data then).
    void ServeList(bool patch) {
        const ByteArray p =
            ScratchFolder::Read((cdn_.Path() / "csharp_res/android/game/patch/").string() + v1_.HashOut());
        const std::string line = v1_.HashOut() + "@-@" + std::to_string(v1_.LengthOut()) + "@-@" +
                                 MD5Helper::Bytes2MD5(p) + "@-@" + std::to_string(p.size());
        ScratchFolder::Write((cdn_.Path() / "csharp_res/android/game/patch/__list").string(),
                             patch ? BytesOf(line) : ByteArray{});
    }
    void SetPair(const TestPackage* manifest, const TestPackage* data) const {
        std::filesystem::remove(LocalManifest());
        std::filesystem::remove(LocalData());
        if (manifest) ScratchFolder::Write(LocalManifest(), manifest->manifest);
        if (data) ScratchFolder::Write(LocalData(), data->data);
    }
    // The local pair by version, "v1/v2" for the manifest of v1 and the data of v2; "-" for a missing file.
    std::string Pair() const {
        auto name = [this](const std::string& path, bool manifest) -> std::string {
            if (!std::filesystem::exists(path)) return "-";
            const ByteArray bytes = ScratchFolder::Read(path);
            if (bytes == (manifest ? v1_.manifest : v1_.data)) return "v1";
            if (bytes == (manifest ? v2_.manifest : v2_.data)) return "v2";
            return "?";
        };
        return name(LocalManifest(), true) + "/" + name(LocalData(), false);
    }
    // The data folder's entries that are temporaries of some write.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> out;
        for (const auto& name : data_.Entries())
            if (name.find(".tmp") != std::string::npos || name.find("@temp@") != std::string::npos)
                out.push_back(name);
        return out;
    }

    ScratchFolder scratch_, cdn_;
    FaultyServer server_{cdn_.Path()};
    TestPackage v1_, v2_;
};

TEST_F(StorageFaultTest, EachStepOnAFailingDiskKeepsWhatTheUserHadAndRecoversOnTryAgain) {
    enum class Step { FirstCopy, PatchedSave, FullSave, LocalCheck };
    enum class Where { Folder, Manifest, Data }; // what the fault is on: the data folder or one file
    struct Case {
        const char* name;
        Step step;
        Where where;
        fileio::Fault fault;
        std::string dialog; // the failure text of the dialog; empty: none
        std::string during; // the pair while the dialog is up (or once the step has ended)
        std::string after;  // the pair once the step has ended after "TryAgain"
    };
    ASSERT_EQ(v1_.manifest.size(), v2_.manifest.size());
    const fileio::Fault full{.writeErrno = ENOSPC}, readOnly{.writeErrno = EROFS},
        readErrors{.readErrno = EIO};
    // Room for the manifest (of either version) alone.
    const fileio::Fault roomForAManifest{.writeErrno = ENOSPC, .writeAfter = v1_.manifest.size()};
    const fileio::Fault oneReadError{.readErrno = EIO, .readFailures = 1};
    const std::string m0 = "[HT-002] read part0 m failed", h0 = "[HT-003] read part0 h failed",
                      m2 = "[HT-012] save m failed", h2 = "[HT-013] save h failed",
                      read1 = "[HT-014] read part1 failed";
    const Case cases[] = {
        // The first start copies the packaged pair; what could not be copied is copied on "TryAgain".
        {"first copy, full", Step::FirstCopy, Where::Folder, full, m0, "-/-", "v1/v1"},
        {"first copy, room for the manifest alone", Step::FirstCopy, Where::Folder, roomForAManifest, h0,
         "v1/-", "v1/v1"},
        {"first copy, read-only", Step::FirstCopy, Where::Folder, readOnly, m0, "-/-", "v1/v1"},
        {"first copy, read errors", Step::FirstCopy, Where::Folder, readErrors, m0, "-/-", "v1/v1"},
        // The update's save: the old pair stays until both new files are written and checked. The data is
        // written first: on a full disk it is what does not fit.
        {"patched save, full", Step::PatchedSave, Where::Folder, full, h2, "v1/v1", "v2/v2"},
        {"patched save, read-only", Step::PatchedSave, Where::Folder, readOnly, h2, "v1/v1", "v2/v2"},
        {"manifest save, the manifest read-only", Step::FullSave, Where::Manifest, readOnly, m2, "v1/v1",
         "v2/v2"},
        {"full-download save, full", Step::FullSave, Where::Folder, full, h2, "v1/v1", "v2/v2"},
        {"full-download save, room for the manifest alone", Step::FullSave, Where::Folder, roomForAManifest,
         h2, "v1/v1", "v2/v2"},
        {"full-download save, read-only", Step::FullSave, Where::Folder, readOnly, h2, "v1/v1", "v2/v2"},
        // A written file that does not read back is no saved file.
        {"full-download save, read errors", Step::FullSave, Where::Folder, readErrors, h2, "v1/v1", "v2/v2"},
        // The local check of a newer pair than the packaged one: a read error is no other data.
        {"local check, the manifest unreadable", Step::LocalCheck, Where::Manifest, readErrors, read1,
         "v2/v2", "v2/v2"},
        {"local check, the data unreadable", Step::LocalCheck, Where::Data, readErrors, read1, "v2/v2",
         "v2/v2"},
        {"local check, one read error of the data", Step::LocalCheck, Where::Data, oneReadError, "", "v2/v2",
         "v2/v2"},
        {"local check, read-only", Step::LocalCheck, Where::Folder, readOnly, "", "v2/v2", "v2/v2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fileio::ClearFault();
        HybridErrorPoster::ResetForTests();
        server_.Clear();
        const size_t before = server_.CdnRequests().size();
        if (c.step == Step::FirstCopy)
            SetPair(nullptr, nullptr);
        else if (c.step == Step::LocalCheck)
            SetPair(&v2_, &v2_);
        else
            SetPair(&v1_, &v1_);
        ServeList(/*patch=*/c.step == Step::PatchedSave);

        LauncherTestScreen screen;
        auto& launcher = screen.Launcher();
        HybridStartTestAccess::SetRemoteDataRoots(launcher, {server_.BaseUrl()});
        HybridStartTestAccess::SetLocalManifest(launcher, v1_.record);
        auto log = screen.Record(runner_.Player());
        log->pressRetry = false;

        fileio::Fault fault = c.fault;
        fault.under = c.where == Where::Folder     ? data_.Path().string()
                      : c.where == Where::Manifest ? LocalManifest()
                                                   : LocalData();
        fileio::SetFault(fault);
        const bool update = c.step == Step::PatchedSave || c.step == Step::FullSave;
        auto done = runner_.Start(update ? HybridStartTestAccess::UpdateHybridData(launcher)
                                         : HybridStartTestAccess::PrepareLocalData(launcher));
        ASSERT_TRUE(runner_.Player().RunUntil([&] { return *done || !log->dialogs.empty(); }, 300));

        if (c.dialog.empty()) {
            EXPECT_TRUE(*done);
            EXPECT_TRUE(log->dialogs.empty());
        } else {
            ASSERT_EQ(log->dialogs.size(), 1u);
            EXPECT_EQ(log->dialogs[0], c.dialog + "\n" + Multilanguage::GetString("ClientError"));
            const auto report = QueuedReport();
            EXPECT_EQ(report.at("e"), c.dialog);
            // The system's reason, as the disk gave it.
            const std::string cause =
                std::strerror(c.fault.writeErrno ? c.fault.writeErrno : c.fault.readErrno);
            EXPECT_NE(report.at("x").get<std::string>().find(cause), std::string::npos) << report.at("x");
            EXPECT_FALSE(*done);
        }
        EXPECT_EQ(Pair(), c.during);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});

        // The disk is well again: "TryAgain" ends the step.
        fileio::ClearFault();
        log->pressRetry = true;
        ASSERT_TRUE(runner_.Player().RunUntil([&] { return *done; }, 300));
        EXPECT_EQ(log->dialogs.size(), c.dialog.empty() ? 0u : 1u);
        EXPECT_EQ(Pair(), c.after);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        if (c.step == Step::LocalCheck) {
            ASSERT_NE(launcher.LocalManifest(), nullptr);
            EXPECT_EQ(launcher.LocalManifest()->Version(), 2);
        }
        if (update) { // each file downloaded once
            std::vector<std::string> requests = server_.CdnRequests();
            requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
            const std::string game = "/csharp_res/android/game/";
            std::vector<std::string> want = {game + "m 200", game + "patch/__list 200"};
            want.push_back(c.step == Step::PatchedSave ? game + "patch/" + v1_.HashOut() + " 200"
                                                       : game + "h 200");
            EXPECT_EQ(requests, want);
        }
    }
}

// The identity that the sign-on reply gives is kept in memory while the disk refuses it, and is on the disk
// once the disk takes it again, at the latest when the next step reads it; a later start finds it there.
TEST_F(StorageFaultTest, AnIdentityTheDiskRefusedIsSavedOnceItHasRoom) {
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(error);
        engine::PlayerPrefs::ResetForTests();
        BaseDefine::ResetForTests();
        HybridDuplicate::ResetForTests();
        for (const char* name : {"uvid.bin", "tunnel", "PlayerPrefs.json"})
            std::filesystem::remove(data_ / name);

        fileio::SetFault({.under = data_.Path().string(), .writeErrno = error});
        BaseDefine::SaveAuthKey("key-1", 77);
        EXPECT_FALSE(std::filesystem::exists(data_ / "uvid.bin"));
        EXPECT_FALSE(std::filesystem::exists(data_ / "PlayerPrefs.json"));
        EXPECT_EQ(BaseDefine::GetAuthKey(), "key-1");
        EXPECT_EQ(BaseDefine::GetUserId(), "77");
        // The launcher's own reader reads the identity store's files, and so what waits to be written.
        EXPECT_EQ(HybridDuplicate::GetUserId(), std::optional<std::string>("77"));
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});

        // Room again: the next read of the identity (the sign-on query's) saves it first.
        fileio::ClearFault();
        EXPECT_EQ(BaseDefine::GetAuthKey(), "key-1");
        EXPECT_EQ(CryptoHelper_AES::DecryptString(BaseDefine::LoadFromFile(data_ / "tunnel")), "key-1");
        EXPECT_EQ(BaseDefine::ExtractUID(BaseDefine::LoadFromFile(data_ / "uvid.bin")), "77");
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});

        // The next start reads it from the disk.
        engine::PlayerPrefs::ResetForTests();
        BaseDefine::ResetForTests();
        HybridDuplicate::ResetForTests();
        EXPECT_EQ(BaseDefine::GetAuthKey(), "key-1");
        EXPECT_EQ(BaseDefine::GetUserId(), "77");
        EXPECT_EQ(HybridDuplicate::GetUserId(), std::optional<std::string>("77"));
        EXPECT_EQ(HybridDuplicate::GetAuthKey(), "key-1");
    }
}

} // namespace
