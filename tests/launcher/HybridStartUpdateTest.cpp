// The update from a loopback CDN: nothing when the hashes match, root rotation, patch or full download,
// the patch list's rules, a patch that can never give the remote data, and what ends up saved; and the
// failure table of the package steps (local check, update, load): each failed round's dialog and report.
#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/Debug.h"
#include "engine/io/Application.h"
#include "engine/tasks/ThreadPool.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/Multilanguage.h"
#include "support/HeldPoolThreads.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

using namespace ZorvaHybrid;

namespace {

// A CDN of files by path that counts the requests per path; unknown paths answer 404.
class TestCdn {
public:
    TestCdn()
        : server_([this](httplib::Server& s) {
              s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  ++requests_[req.path];
                  auto it = files_.find(req.path);
                  if (it == files_.end()) {
                      res.status = 404;
                      return;
                  }
                  res.set_content(std::string(it->second.begin(), it->second.end()),
                                  "application/octet-stream");
              });
          }) {}

    // The CDN URL as the SSO reply gives it.
    std::string Url() const { return server_.BaseUrl() + "/"; }
    // Takes the name below the game folder, such as "patch/__list". A second Put of the same name
    // replaces the bytes, which the tests use to spoil one file after ServeV2 has set up a good
    // set.
    void Put(const std::string& name, const ByteArray& bytes) {
        std::lock_guard lock(mutex_);
        files_["/csharp_res/android/game/" + name] = bytes;
    }
    int Requests(const std::string& name) {
        std::lock_guard lock(mutex_);
        // A path nobody asked for gets an entry of 0 here, so "not requested" reads as 0.
        return requests_["/csharp_res/android/game/" + name];
    }

private:
    // Guards both maps: the server's threads use them while the test puts files and reads counts.
    std::mutex mutex_;
    std::map<std::string, ByteArray> files_;
    std::map<std::string, int> requests_;
    // Declared last: it is built after the maps and the mutex its handler uses, and is destroyed,
    // with its threads, before them.
    LoopbackHttpServer server_;
};

class HybridStartUpdateTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();

        v1_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module one")}, 1);
        // Differs from v1 in the module's tail alone: "module two!" is one byte longer than
        // "module one", so the patch has to change the length as well as the content.
        v2_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module two!")}, 2);
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
        // The diff is taken between the plain packages and encrypted afterwards. The updater
        // therefore has to decrypt the patch and the local data before it can apply one to the
        // other.
        patch_ = PackageCrypt(true, MakeBsdiffPatch(v1_.plain, v2_.plain, scratch_.Path().string()));
    }
    // One list line has four fields split by "@-@": hash and length of the local data it starts
    // from, then MD5 and size of the patch. For a base hash H of length 3040 and a patch of 200
    // bytes with MD5 P it reads H@-@3040@-@P@-@200. The last two describe the encrypted bytes as
    // served, not the plain diff.
    std::string PatchLine(const std::string& from, int32_t fromLength, const ByteArray& patch) const {
        return from + "@-@" + std::to_string(fromLength) + "@-@" + MD5Helper::Bytes2MD5(patch) + "@-@" +
               std::to_string(patch.size());
    }
    // Serves v2 (manifest, data, the patch from v1) with the given list text.
    void ServeV2(TestCdn& cdn, const std::string& list) {
        cdn.Put("m", v2_.manifest);
        cdn.Put("h", v2_.data);
        cdn.Put("patch/" + v1_.HashOut(), patch_);
        cdn.Put("patch/__list", BytesOf(list));
    }
    // A launcher whose local check has found v1.
    std::unique_ptr<LauncherTestScreen> Launcher(const std::vector<std::string>& cdnUrls) {
        auto screen = std::make_unique<LauncherTestScreen>();
        HybridStartTestAccess::SetRemoteDataRoots(screen->Launcher(), cdnUrls);
        HybridStartTestAccess::SetLocalManifest(screen->Launcher(), v1_.record);
        return screen;
    }

    // Every progress point of an update by patch, and of one by full download, in order.
    static std::vector<std::string> PatchPoints() {
        return {
            "0.20 Checking resource",        "0.30 Checking resource",        "0.40 Checking resource",
            "0.45 Applying resource change", "0.50 Applying resource change", "0.55 Applying resource change",
            "0.60 Applying resource change", "0.65 Refreshing resource",      "0.80 Preparing resource"};
    }
    static std::vector<std::string> FullPoints() {
        return {"0.20 Checking resource", "0.30 Checking resource", "0.40 Checking resource",
                "0.65 Refreshing resource", "0.80 Preparing resource"};
    }

    ScratchFolder scratch_;
    TestPackage v1_, v2_;
    ByteArray patch_;
};

TEST_F(HybridStartUpdateTest, EqualHashesWriteNothing) {
    TestCdn cdn;
    cdn.Put("m", v1_.manifest);
    // The comparison uses the record in memory, which is still v1. The file holds a marker
    // instead, so even a save of an identical manifest would show up.
    ScratchFolder::Write(LocalManifest(), BytesOf("left alone"));
    auto screen = Launcher({cdn.Url()});
    auto log = screen->Record(runner_.Player());
    ASSERT_TRUE(runner_.Run(HybridStartTestAccess::UpdateHybridData(screen->Launcher())));
    EXPECT_EQ(cdn.Requests("patch/__list"), 0);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), BytesOf("left alone"));
    // Equal hashes end the update right after the first progress point, before the patch list is
    // asked for.
    EXPECT_EQ(log->progress, std::vector<std::string>{"0.20 Checking resource"});
}

TEST_F(HybridStartUpdateTest, APatchBringsTheLocalPairToTheRemoteVersion) {
    TestCdn cdn;
    // The line ends in "\r\n", so the last field, the patch size, must still parse as a number
    // with a carriage return behind it.
    ServeV2(cdn, PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_) + "\r\n");
    // The first root does not answer at all.
    auto screen = Launcher({"http://127.0.0.1:1/", cdn.Url()});
    auto log = screen->Record(runner_.Player());
    ASSERT_TRUE(runner_.Run(HybridStartTestAccess::UpdateHybridData(screen->Launcher())));

    EXPECT_TRUE(log->dialogs.empty());
    // Index 1 is the second root: the launcher stays on the root that answered, and the later
    // files come from there.
    EXPECT_EQ(HybridStartTestAccess::CurrentRemoteDataRootIndex(screen->Launcher()), 1);
    EXPECT_EQ(cdn.Requests("m"), 1);
    EXPECT_EQ(cdn.Requests("patch/__list"), 1);
    EXPECT_EQ(cdn.Requests("patch/" + v1_.HashOut()), 1);
    EXPECT_EQ(cdn.Requests("h"), 0);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v2_.manifest);
    EXPECT_EQ(ScratchFolder::Read(LocalData()), v2_.data);
    // HashOut is the MD5 of the data file as it is stored, so a file built locally from the patch
    // has to match the CDN's copy byte for byte.
    EXPECT_EQ(MD5Helper::File2MD5(LocalData()), v2_.HashOut());
    EXPECT_EQ(log->progress, PatchPoints());
}

// On a good pair the one pass gives the new data, not the steps one after the other (which would leave the
// same files): also with every other worker thread busy, where the pass's two lanes run one after the other
// on its own thread, the hash lane first.
TEST_F(HybridStartUpdateTest, OnAGoodPairTheOnePassGivesTheNewData) {
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "every other worker thread busy" : "the pool free");
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
        TestCdn cdn;
        ServeV2(cdn, PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_));
        auto screen = Launcher({cdn.Url()});
        auto log = screen->Record(runner_.Player());
        int workers = 0, io = 0;
        engine::ThreadPool::GetMaxThreads(workers, io);
        std::optional<HeldPoolThreads> held;
        if (busy) held.emplace(workers - 1);
        engine::LogCapture capture;
        ASSERT_TRUE(runner_.Run(HybridStartTestAccess::UpdateHybridData(screen->Launcher())));
        EXPECT_EQ(capture.Count("Update: the patch applied in one pass"), 1u);
        EXPECT_EQ(capture.Count("step by step"), 0u);
        EXPECT_TRUE(log->dialogs.empty());
        EXPECT_EQ(ScratchFolder::Read(LocalData()), v2_.data);
    }
}

// A pass that outlives its wait (here no worker thread is free to run it, for good) is given up, and the
// steps one after the other follow it: with the pool still held they do their work themselves (the local
// data's read and decryption, the apply, the encryption) and the update ends with the new data, neither at
// 0.55 for ever nor in a retry dialog.
TEST_F(HybridStartUpdateTest, AOnePassPatchPastItsWaitIsGivenUpAndTheStepsEndWithTheNewData) {
    TestCdn cdn;
    ServeV2(cdn, PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_));
    auto screen = Launcher({cdn.Url()});
    auto log = screen->Record(runner_.Player());
    log->pressRetry = false;
    engine::LogCapture capture;
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    auto done = runner_.Start(HybridStartTestAccess::UpdateHybridData(screen->Launcher()));
    // Every worker thread is taken once the patch decryption has begun (it runs first: it was queued first).
    std::optional<HeldPoolThreads> held;
    ASSERT_TRUE(runner_.Player().RunUntil(
        [&] { return !log->progress.empty() && log->progress.back() == "0.50 Applying resource change"; },
        300));
    held.emplace(workers);
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return *done; }, 400, /*dt=*/0.25))
        << "still at " << log->progress.back();
    EXPECT_TRUE(log->dialogs.empty()) << log->dialogs[0];
    EXPECT_EQ(
        capture.Count("Update: the one-pass patch was stopped at its time limit; applying step by step"), 1u);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v2_.manifest);
    EXPECT_EQ(ScratchFolder::Read(LocalData()), v2_.data);
    held.reset();
}

// Each case starts again from v1 and must end at v2 with no dialog: a list that offers no usable
// patch is not an error but leads to the full download. Only the route differs, seen in the
// requests and the progress points.
TEST_F(HybridStartUpdateTest, ThePatchListDecidesBetweenPatchAndFullDownload) {
    struct Case {
        const char* name;
        std::string list;
        bool patched;
    };
    const std::string good = PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_);
    // The two fields that make a line apply to v1. The cases add good or bad patch fields behind
    // them, so a refusal comes from those fields and not from the base.
    const std::string prefix = v1_.HashOut() + "@-@" + std::to_string(v1_.LengthOut()) + "@-@";
    const Case cases[] = {
        {"empty list", "", false},
        {"length 0 means full download", prefix + MD5Helper::Bytes2MD5(patch_) + "@-@0", false},
        {"no applying line", PatchLine(v2_.HashOut(), v1_.LengthOut(), patch_), false},
        {"the first of two applying lines", "\n" + good + "@-@extra\n" + prefix + "0123@-@77\n", true},
        {"a line too short", prefix + MD5Helper::Bytes2MD5(patch_), false},
        {"a length that is no number", prefix + MD5Helper::Bytes2MD5(patch_) + "@-@12x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
        // A new CDN for each case, so the request counts begin at 0.
        TestCdn cdn;
        ServeV2(cdn, c.list);
        auto screen = Launcher({cdn.Url()});
        auto log = screen->Record(runner_.Player());
        ASSERT_TRUE(runner_.Run(HybridStartTestAccess::UpdateHybridData(screen->Launcher())));
        EXPECT_TRUE(log->dialogs.empty());
        EXPECT_EQ(cdn.Requests("patch/" + v1_.HashOut()), c.patched ? 1 : 0);
        EXPECT_EQ(cdn.Requests("h"), c.patched ? 0 : 1);
        EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v2_.manifest);
        EXPECT_EQ(ScratchFolder::Read(LocalData()), v2_.data);
        EXPECT_EQ(log->progress, c.patched ? PatchPoints() : FullPoints());
    }
}

TEST_F(HybridStartUpdateTest, APatchResultOneByteShortNeverFallsBackToTheFullData) {
    // The remote record wants one byte more plain data than the patch makes.
    auto lying =
        TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module two!")}, 2, 1);
    TestCdn cdn;
    ServeV2(cdn, PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_));
    cdn.Put("m", lying.manifest);
    auto screen = Launcher({cdn.Url()});
    auto log = screen->Record(runner_.Player());
    auto done = runner_.Start(HybridStartTestAccess::UpdateHybridData(screen->Launcher()));
    runner_.Player().RunUntil([&] { return log->Count("[HT-009] apply part2 p failed") >= 3; }, 900);
    EXPECT_FALSE(*done);
    EXPECT_EQ(log->Count("[HT-009] apply part2 p failed"), log->dialogs.size());
    EXPECT_GE(log->dialogs.size(), 3u);
    EXPECT_EQ(cdn.Requests("h"), 0);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v1_.manifest);
}

// The local data's hash check runs beside the patch apply. When the local record disagrees with the local
// data file while the patch itself applies, the result of the overlap is dropped and the steps run one
// after the other: a wrong hash gives the read's retry dialog and nothing is saved; a wrong length alone
// still ends with the remote version.
TEST_F(HybridStartUpdateTest, ALocalRecordThatDisagreesWithItsDataGoesStepByStep) {
    const auto module = BytesOf(std::string(3000, 'a') + "module one");
    struct Case {
        const char* name;
        std::shared_ptr<HybridManifest> record;
        std::string dialog; // empty: the update ends with the remote version saved
    };
    auto otherHash =
        TestPackage::Make({BytesOf("meta one")}, {module}, 1, 0, MD5Helper::Bytes2MD5(BytesOf("x")));
    const auto& r = *v1_.record;
    auto otherLength = HybridManifest::Make(r.LengthIn(), r.HashIn(), r.LengthOut() + 16, r.HashOut(),
                                            r.Version(), r.MetaItems(), r.DataItems());
    const Case cases[] = {
        {"the data hashes otherwise", otherHash.record, "[HT-014] read part1 failed"},
        {"the data has another length", otherLength, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
        TestCdn cdn;
        ServeV2(cdn, PatchLine(*c.record->HashOut(), c.record->LengthOut(), patch_));
        cdn.Put("patch/" + *c.record->HashOut(), patch_);
        auto screen = Launcher({cdn.Url()});
        HybridStartTestAccess::SetLocalManifest(screen->Launcher(), c.record);
        auto log = screen->Record(runner_.Player());
        log->pressRetry = false;
        auto done = runner_.Start(HybridStartTestAccess::UpdateHybridData(screen->Launcher()));
        ASSERT_TRUE(runner_.Player().RunUntil([&] { return *done || !log->dialogs.empty(); }, 300));
        EXPECT_EQ(cdn.Requests("h"), 0);
        if (c.dialog.empty()) {
            EXPECT_TRUE(log->dialogs.empty());
            EXPECT_EQ(ScratchFolder::Read(LocalData()), v2_.data);
            continue;
        }
        ASSERT_FALSE(log->dialogs.empty());
        EXPECT_EQ(log->dialogs[0], c.dialog + "\n" + Multilanguage::GetString("ClientError"));
        runner_.Player().RunUntil([] { return false; }, 20);
        EXPECT_FALSE(*done);
        EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v1_.manifest);
        EXPECT_EQ(ScratchFolder::Read(LocalData()), v1_.data);
    }
}

TEST_F(HybridStartUpdateTest, AManifestThatNeverDecodesIsNotDownloadedAgain) {
    TestCdn cdn;
    cdn.Put("m", BytesOf("not encrypted at all"));
    auto screen = Launcher({cdn.Url()});
    auto log = screen->Record(runner_.Player());
    runner_.Start(HybridStartTestAccess::UpdateHybridData(screen->Launcher()));
    runner_.Player().RunUntil([&] { return log->Count("[HT-005] check part2 m failed") >= 2; }, 900);
    EXPECT_GE(log->Count("[HT-005] check part2 m failed"), 2u);
    // Two failed rounds but one request: the bytes already downloaded are kept and decoded again
    // on retry.
    EXPECT_EQ(cdn.Requests("m"), 1);
}

// Every failure text of the local check, the update and the load, with what its report carries as the
// extension text. Each case breaks one thing and runs its step until the first retry dialog.
TEST_F(HybridStartUpdateTest, EachFailedRoundShowsItsTextAndReportsItsExtension) {
    enum class Step { Local, Update, Load };
    struct Case {
        Step step;
        std::string failure, extension;
        std::function<void(TestCdn&)> arrange;
        std::function<void()> afterwards = {}; // what must hold once the dialog is up
        std::string cause = {};                // the extension text of a step that failed on the disk
    };
    const std::string streaming = engine::Application::streamingAssetsPath() + "/";
    auto blockWith = [](const std::string& path) { // a folder with a file in it: no writer can replace it
        std::filesystem::remove(path);
        ScratchFolder::Write(path + "/inside", BytesOf("x"));
    };
    auto patchFromV1 = [this](TestCdn& cdn) {
        ServeV2(cdn, PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_));
    };
    auto fullOnly = [this](TestCdn& cdn) { ServeV2(cdn, ""); };
    const ByteArray noRecord = PackageCrypt(true, BytesOf("no record here"));
    const ByteArray notCipher = BytesOf("twenty-one bytes long"); // no whole cipher block
    const Case cases[] = {
        {Step::Local, "[HT-002] read part0 m failed", "",
         [&](TestCdn&) { std::filesystem::remove(LocalData()); }},
        {Step::Local, "[HT-003] read part0 h failed", "",
         [&](TestCdn&) {
             std::filesystem::remove(LocalData());
             ScratchFolder::Write(streaming + "__zrvm", v1_.manifest);
             ScratchFolder::Write(streaming + "__zrvh", v2_.data);
         }},
        {Step::Local, "[HT-014] read part1 failed", "",
         [&](TestCdn&) { ScratchFolder::Write(LocalManifest(), {}); }},
        {Step::Local, "[HT-015] check part1 failed", "",
         [&](TestCdn&) { ScratchFolder::Write(LocalManifest(), noRecord); }},
        {Step::Update, "[HT-004] read secondary m failed", "", [](TestCdn&) {}},
        {Step::Update, "[HT-005] check part2 m failed", "", [&](TestCdn& cdn) { cdn.Put("m", notCipher); }},
        {Step::Update, "[HT-006] read part2 p list failed", "/game/patch/__list",
         [&](TestCdn& cdn) { cdn.Put("m", v2_.manifest); }},
        {Step::Update, "[HT-007] read part2 p failed", "/game/patch/" + v1_.HashOut(),
         [&](TestCdn& cdn) {
             fullOnly(cdn);
             cdn.Put("patch/__list", BytesOf(PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_)));
             cdn.Put("patch/" + v1_.HashOut(), BytesOf("not the patch"));
         }},
        {Step::Update, "[HT-008] check part2 p failed", "",
         [&](TestCdn& cdn) {
             fullOnly(cdn);
             cdn.Put("patch/__list", BytesOf(PatchLine(v1_.HashOut(), v1_.LengthOut(), notCipher)));
             cdn.Put("patch/" + v1_.HashOut(), notCipher);
         }},
        {Step::Update, "[HT-009] apply part2 p failed", "",
         [&](TestCdn& cdn) {
             patchFromV1(cdn);
             auto longer = TestPackage::Make({BytesOf("meta one")},
                                             {BytesOf(std::string(3000, 'a') + "module two!")}, 2, 1);
             cdn.Put("m", longer.manifest);
         }},
        {Step::Update, "[HT-010] check applied h failed", "",
         [&](TestCdn& cdn) {
             patchFromV1(cdn);
             auto otherHash =
                 TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module two!")},
                                   2, 0, MD5Helper::Bytes2MD5(BytesOf("other")));
             cdn.Put("m", otherHash.manifest);
         }},
        {Step::Update, "[HT-011] read part2 h failed", "/game/h",
         [&](TestCdn& cdn) {
             fullOnly(cdn);
             cdn.Put("h", v1_.data);
         }},
        // The pair takes its place only as a whole: when either file cannot be replaced, the other is still
        // the old one, and the report names the file that could not be.
        {Step::Update, "[HT-012] save m failed", "",
         [&](TestCdn& cdn) {
             fullOnly(cdn);
             blockWith(LocalManifest());
         },
         [&] { EXPECT_EQ(ScratchFolder::Read(LocalData()), v1_.data); }, LocalManifest() + " is a directory"},
        {Step::Update, "[HT-013] save h failed", "",
         [&](TestCdn& cdn) {
             fullOnly(cdn);
             blockWith(LocalData());
         },
         [&] { EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v1_.manifest); },
         LocalData() + " is a directory"},
        // The base of the patch is the local data only when it hashes as the local manifest says.
        {Step::Update, "[HT-014] read part1 failed", "",
         [&](TestCdn& cdn) {
             patchFromV1(cdn);
             ScratchFolder::Write(LocalData(), v2_.data);
         }},
        {Step::Load, "[HT-014] read part1 failed", "",
         [&](TestCdn&) { ScratchFolder::Write(LocalData(), v2_.data); }},
        {Step::Load, "[HT-015] check part1 failed", "",
         [&](TestCdn&) { ScratchFolder::Write(LocalManifest(), noRecord); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        for (const auto& path : {LocalManifest(), LocalData(), streaming + "__zrvm", streaming + "__zrvh"})
            std::filesystem::remove_all(path);
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
        HybridErrorPoster::ResetForTests();
        TestCdn cdn;
        c.arrange(cdn);

        auto screen = Launcher({cdn.Url()});
        auto& launcher = screen->Launcher();
        auto log = screen->Record(runner_.Player());
        log->pressRetry = false;
        runner_.Start(c.step == Step::Local    ? HybridStartTestAccess::PrepareLocalData(launcher)
                      : c.step == Step::Update ? HybridStartTestAccess::UpdateHybridData(launcher)
                                               : HybridStartTestAccess::LoadData(launcher));
        ASSERT_TRUE(runner_.Player().RunUntil([&] { return !log->dialogs.empty(); }, 300));
        EXPECT_EQ(log->dialogs[0], c.failure + "\n" + Multilanguage::GetString("ClientError"));

        ASSERT_NE(HybridErrorPoster::Current(), nullptr);
        ASSERT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);
        const auto report = QueuedReport();
        EXPECT_EQ(report.at("e"), c.failure);
        const std::string root = cdn.Url() + "csharp_res/android";
        const std::string extension = c.failure.rfind("[HT-004]", 0) == 0 ? "1==" + root + "==game/m"
                                      : !c.cause.empty()                  ? c.cause
                                      : c.extension.empty()               ? ""
                                                                          : root + c.extension;
        EXPECT_EQ(report.at("x"), extension);
        if (c.afterwards) c.afterwards();
    }
}

} // namespace
