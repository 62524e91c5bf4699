// The update from a loopback CDN: nothing when the hashes match, root rotation, patch or full download,
// the patch list's rules, a patch that can never give the remote data, and what ends up saved.
#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/io/Application.h"
#include "launcher/GlobalManager.h"
#include "launcher/HybridErrorPoster.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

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
                  res.set_content(std::string(it->second.begin(), it->second.end()), "application/octet-stream");
              });
          }) {}

    // The CDN URL as the SSO reply gives it.
    std::string Url() const { return server_.BaseUrl() + "/"; }
    void Put(const std::string& name, const ByteArray& bytes) {
        std::lock_guard lock(mutex_);
        files_["/csharp_res/android/game/" + name] = bytes;
    }
    int Requests(const std::string& name) {
        std::lock_guard lock(mutex_);
        return requests_["/csharp_res/android/game/" + name];
    }

private:
    std::mutex mutex_;
    std::map<std::string, ByteArray> files_;
    std::map<std::string, int> requests_;
    LoopbackHttpServer server_;
};

class HybridStartUpdateTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();

        v1_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module one")}, 1);
        v2_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module two!")}, 2);
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
        patch_ = PackageCrypt(true, MakeBsdiffPatch(v1_.plain, v2_.plain, scratch_.Path().string()));
    }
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
        return {"0.20 Checking resource",        "0.30 Checking resource",        "0.40 Checking resource",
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
    ScratchFolder::Write(LocalManifest(), BytesOf("left alone"));
    auto screen = Launcher({cdn.Url()});
    auto log = screen->Record(runner_.Player());
    ASSERT_TRUE(runner_.Run(HybridStartTestAccess::UpdateHybridData(screen->Launcher())));
    EXPECT_EQ(cdn.Requests("patch/__list"), 0);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), BytesOf("left alone"));
    EXPECT_EQ(log->progress, std::vector<std::string>{"0.20 Checking resource"});
}

TEST_F(HybridStartUpdateTest, APatchBringsTheLocalPairToTheRemoteVersion) {
    TestCdn cdn;
    ServeV2(cdn, PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_) + "\r\n");
    // The first root does not answer at all.
    auto screen = Launcher({"http://127.0.0.1:1/", cdn.Url()});
    auto log = screen->Record(runner_.Player());
    ASSERT_TRUE(runner_.Run(HybridStartTestAccess::UpdateHybridData(screen->Launcher())));

    EXPECT_TRUE(log->dialogs.empty());
    EXPECT_EQ(HybridStartTestAccess::CurrentRemoteDataRootIndex(screen->Launcher()), 1);
    EXPECT_EQ(cdn.Requests("m"), 1);
    EXPECT_EQ(cdn.Requests("patch/__list"), 1);
    EXPECT_EQ(cdn.Requests("patch/" + v1_.HashOut()), 1);
    EXPECT_EQ(cdn.Requests("h"), 0);
    EXPECT_EQ(ScratchFolder::Read(LocalManifest()), v2_.manifest);
    EXPECT_EQ(ScratchFolder::Read(LocalData()), v2_.data);
    EXPECT_EQ(MD5Helper::File2MD5(LocalData()), v2_.HashOut());
    EXPECT_EQ(log->progress, PatchPoints());
}

TEST_F(HybridStartUpdateTest, ThePatchListDecidesBetweenPatchAndFullDownload) {
    struct Case {
        const char* name;
        std::string list;
        bool patched;
    };
    const std::string good = PatchLine(v1_.HashOut(), v1_.LengthOut(), patch_);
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
    auto lying = TestPackage::Make({BytesOf("meta one")}, {BytesOf(std::string(3000, 'a') + "module two!")}, 2, 1);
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

TEST_F(HybridStartUpdateTest, AManifestThatNeverDecodesIsNotDownloadedAgain) {
    TestCdn cdn;
    cdn.Put("m", BytesOf("not encrypted at all"));
    auto screen = Launcher({cdn.Url()});
    auto log = screen->Record(runner_.Player());
    runner_.Start(HybridStartTestAccess::UpdateHybridData(screen->Launcher()));
    runner_.Player().RunUntil([&] { return log->Count("[HT-005] check part2 m failed") >= 2; }, 900);
    EXPECT_GE(log->Count("[HT-005] check part2 m failed"), 2u);
    EXPECT_EQ(cdn.Requests("m"), 1);
}

} // namespace
