// The load on the machine's own runtime: every code module of a package runs once, in manifest order,
// after every metadata image, also with every worker thread held by other work; a slice that never loads
// brings its retry dialog and report.
#include "engine/core/Debug.h"
#include "engine/runtime/HotUpdateRuntime.h"
#include "engine/tasks/ThreadPool.h"
#include "launcher/HybridErrorPoster.h"
#include "support/HeldPoolThreads.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/MarkModules.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ZorvaHybrid;

namespace {

// The memory-file runtime, logging each metadata image it is given.
class LoggingRuntime : public engine::HotUpdateRuntime {
public:
    engine::LoadImageErrorCode LoadMetadataForAOTAssembly(std::vector<uint8_t> image,
                                                          engine::HomologousImageMode mode) override {
        engine::Debug::Log("module mark: meta " + std::string(image.begin(), image.end()));
        return real_.LoadMetadataForAOTAssembly(std::move(image), mode);
    }
    void LoadModule(std::vector<uint8_t> module) override { real_.LoadModule(std::move(module)); }
    size_t Modules() const { return real_.LoadedModuleCount(); }

private:
    engine::MemoryFileRuntime real_;
};

// The launcher past its start-up with a package installed as the local pair, loaded by LoggingRuntime.
class SliceLoadTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();
    }
    void Install(const TestPackage& p) {
        for (const auto& [path, bytes] : {std::pair{LocalManifest(), &p.manifest}, std::pair{LocalData(), &p.data}})
            ScratchFolder::Write(path, *bytes);
    }

    std::shared_ptr<LoggingRuntime> runtime_ = std::make_shared<LoggingRuntime>();
    // The runtime is put back when the test ends, before the fixture's own tear-down.
    struct Installed {
        explicit Installed(std::shared_ptr<engine::HotUpdateRuntime> r) { engine::HotUpdateRuntime::SetCurrent(std::move(r)); }
        ~Installed() { engine::HotUpdateRuntime::SetCurrent(nullptr); }
    } installed_{runtime_};
};

TEST_F(SliceLoadTest, EveryModuleRunsOnceInManifestOrderAfterTheMetadata) {
    std::vector<ByteArray> modules;
    for (const auto& mark : MarkModuleNames()) modules.push_back(MarkModuleBytes(mark));
    Install(TestPackage::Make({BytesOf("m0"), BytesOf("m1")}, modules, 1));
    engine::LogCapture capture;
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    ASSERT_TRUE(runner_.Run(HybridStartTestAccess::LoadData(screen.Launcher())));
    const std::vector<std::string> expected = {"meta m0", "meta m1", "alpha", "beta", "gamma"};
    EXPECT_EQ(LoggedMarks(capture), expected);
    EXPECT_EQ(runtime_->Modules(), 3u);
    EXPECT_TRUE(log->dialogs.empty());
}

// No worker thread is free for the load's work at all (the data's hash, its decryption, the slice reads,
// the releases): the load does it itself and ends as with a free pool, with no dialog. The metadata image
// spans several pieces of the slice read.
TEST_F(SliceLoadTest, WithEveryWorkerHeldTheLoadStillEnds) {
    ByteArray meta(size_t{20} << 20);
    for (size_t i = 0; i < meta.size(); ++i) meta[i] = static_cast<uint8_t>(i * 31 + i / 4099);
    const std::string head = "held ";
    std::copy(head.begin(), head.end(), meta.begin());
    Install(TestPackage::Make({meta}, {MarkModuleBytes(MarkModuleNames()[0])}, 1));
    engine::LogCapture capture;
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    {
        HeldPoolThreads held(workers);
        ASSERT_TRUE(runner_.Run(HybridStartTestAccess::LoadData(screen.Launcher()), 600, /*dt=*/0.5))
            << "the load never ended";
    }
    const auto marks = LoggedMarks(capture);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_TRUE(marks[0] == "meta " + std::string(meta.begin(), meta.end())) << "other bytes";
    EXPECT_EQ(marks[1], MarkModuleNames()[0]);
    EXPECT_TRUE(log->dialogs.empty());
    HeldPoolThreads drained(workers); // every thread in here: the work taken back has let go
}

struct OutsideCase {
    const char* name;
    int32_t start, length;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class SliceOutsideTheDataTest : public SliceLoadTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(SliceOutsideTheDataTest, BringsItsRetryDialogAndReport) {
    // The data file matches the manifest's HashOut, so only the load can see that the slice lies.
    auto p = TestPackage::Make({BytesOf("meta")}, {}, 1);
    HybridManifest::Items metas(std::in_place);
    metas->push_back(HybridManifestItem::Make(GetParam().start, GetParam().length));
    auto record = HybridManifest::Make(p.record->LengthIn(), p.record->HashIn(), p.record->LengthOut(),
                                       p.record->HashOut(), 1, std::move(metas), std::nullopt);
    p.manifest = TestPackage::StoreManifest(*record);
    Install(p);

    engine::LogCapture capture;
    LauncherTestScreen screen;
    auto log = screen.Record(runner_.Player());
    auto done = runner_.Start(HybridStartTestAccess::LoadData(screen.Launcher()));
    // "TryAgain" (pressed by the screen) gives the slice its tries again, and the dialog comes back.
    runner_.Player().RunUntil([&] { return log->dialogs.size() >= 2 || *done; }, 120);
    EXPECT_FALSE(*done);
    ASSERT_EQ(log->dialogs.size(), 2u);
    for (const auto& d : log->dialogs) EXPECT_EQ(d.rfind("[HT-016] load part1 failed\n", 0), 0u) << d;
    ASSERT_NE(HybridErrorPoster::Current(), nullptr);
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 2u);
    EXPECT_TRUE(LoggedMarks(capture).empty());
}

INSTANTIATE_TEST_SUITE_P(Slices, SliceOutsideTheDataTest,
                         ::testing::Values(OutsideCase{"PastTheEnd", 4, std::numeric_limits<int32_t>::max()},
                                           OutsideCase{"BeforeTheStart", -8, 4},
                                           OutsideCase{"NegativeLength", 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
