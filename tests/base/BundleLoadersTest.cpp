// The packaged-bundle loaders: RunInpack with its decoder, and the plug-in reader.
#include "BaseTestFolder.h"
#include "base/BytesLoader.h"
#include "base/DecodeCoroutine.h"
#include "base/InpackBytesLoader.h"
#include "engine/core/Debug.h"
#include "engine/io/AssetPack.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the packaged-bundle loaders against real files. Pack places a bundle among the pack's
// assets, a loader copies it out, and the tests compare the copy with what was packed; Local gives
// the path where RunInpack leaves its copy. The runner drives the coroutines, while log captures
// show the failures that are reported without an exception.
struct BundleLoadersTest : ::testing::Test {
    BaseTestFolder f;
    ManualFrameRunner runner;

    void SetUp() override { Logger::SetDebug(true); }
    // Assets of the pack "StreamingAssets", kept as a folder.
    void Pack(const std::string& name, const std::string& bytes) {
        ScratchFolder::Write(engine::AssetPack::PacksFolder() + "/StreamingAssets/" + name, {bytes.begin(), bytes.end()});
    }
    std::string Local(const std::string& name) { return ResPathDefine::BundleToLocalFile(name); }
};

} // namespace

TEST_F(BundleLoadersTest, RunInpackCopiesTheBundleUnderItsNameAndReportsIt) {
    Pack("ui.zrvbundle", "ui bytes");
    Pack("fx.zrvbundle", std::string(300000, 'f'));
    std::vector<std::string> reported;
    // Both routines are started before either is waited for, so the two copies may overlap. The
    // callbacks hold a reference to the shared list, which has to outlive them.
    auto a = runner.Start(InpackBytesLoader::RunInpack("ui", [&](std::string n) { reported.push_back(n); }));
    auto b = runner.Start(InpackBytesLoader::RunInpack("fx", [&](std::string n) { reported.push_back(n); }));
    ASSERT_TRUE(runner.Player().RunUntil([&] { return *a && *b; }, 10));

    // Either copy may finish first, so the names are sorted before the comparison.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{"fx", "ui"}));
    auto ui = ScratchFolder::Read(Local("ui"));
    EXPECT_EQ(std::string(ui.begin(), ui.end()), "ui bytes");
    EXPECT_EQ(fs::file_size(Local("fx")), 300000u);
    // The decoder's intermediate file carries this suffix; none may remain once the copies are
    // done.
    for (auto& e : fs::directory_iterator(ResPathDefine::LocalResPath()))
        EXPECT_EQ(e.path().string().find("_@decode@"), std::string::npos) << e.path();
}

TEST_F(BundleLoadersTest, ABundleThePackLacksIsAnErrorWithoutCallback) {
    engine::LogCapture log;
    bool called = false;
    // The routine still runs to its end: a missing bundle shows only in the log and in the
    // callback that never comes.
    ASSERT_TRUE(runner.Run(InpackBytesLoader::RunInpack("missing", [&](std::string) { called = true; })));
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.Contains("Failed to get bytes from inpack: missing"));
}

TEST_F(BundleLoadersTest, DecoderWaitsUntilTheCopyHasFinishedAlsoWhenItFails) {
    engine::LogCapture log;
    fs::create_directories(f.Data("adir")); // a folder where the copy should go: the copy fails
    // Taken before the decoders are constructed, since a copy may start as soon as its decoder
    // exists.
    std::unique_lock hold(DecodeCoroutine::LockObj()); // the copy cannot start while the test holds the lock
    DecodeCoroutine failing(std::vector<uint8_t>{1, 2}, f.Data("adir"));
    DecodeCoroutine copying(f.Data("absent"), f.Data("out2"));
    // Gives the copies time to go wrong; without the pause, KeepWaiting could be true merely
    // because nothing had run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(failing.KeepWaiting());
    EXPECT_TRUE(copying.KeepWaiting());
    hold.unlock();
    // At most 2000 polls of 1 ms or more, so a decoder that never finishes fails the assertions
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && (failing.KeepWaiting() || copying.KeepWaiting()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(failing.KeepWaiting());
    ASSERT_FALSE(copying.KeepWaiting());
    EXPECT_FALSE(failing.Success());
    EXPECT_FALSE(copying.Success());
    EXPECT_TRUE(log.Contains("Error in decoding:-12  " + f.Data("absent")));
    // The form given bytes copies from an intermediate file named after the target, so the error
    // names that file and not the target.
    EXPECT_TRUE(log.Contains("Error in decoding:-12  " + f.Data("adir_@decode@")));
    EXPECT_FALSE(fs::exists(f.Data("adir_@decode@")));
}

TEST_F(BundleLoadersTest, DecoderCopiesAFile) {
    ScratchFolder::Write(f.Data("in"), {4, 5, 6});
    auto d = std::make_shared<DecodeCoroutine>(f.Data("in"), f.Data("out"));
    // The decoder is passed as a parameter because the coroutine frame keeps its own copy; a
    // capture would live in the temporary lambda.
    ASSERT_TRUE(runner.Run([](std::shared_ptr<DecodeCoroutine> d) -> engine::Routine { co_await d; }(d), 10));
    EXPECT_TRUE(d->Success());
    EXPECT_EQ(ScratchFolder::Read(f.Data("out")), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(BundleLoadersTest, BytesLoaderReadsOutThroughThePluginAndDeletesOnRelease) {
    Pack("hybrid_initial.zrvbundle", "bundle");
    {
        BytesLoader loader(std::string("/pack/path/hybrid_initial.zrvbundle"));
        ASSERT_TRUE(loader.outFile());
        // Only the file name of the given path counts, both for finding the asset and for naming
        // the output.
        EXPECT_EQ(*loader.outFile(), ResPathDefine::LocalResPath() + "hybrid_initial.zrvbundle@@");
        auto bytes = ScratchFolder::Read(*loader.outFile());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bundle");
        // Copied because Dispose clears outFile, and the path is still needed to check the
        // deletion.
        std::string out = *loader.outFile();
        loader.Dispose();
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(loader.outFile());
        loader.Dispose();
    }
    engine::LogCapture log;
    BytesLoader missing(std::string("missing.zrvbundle"));
    EXPECT_FALSE(missing.outFile());
    EXPECT_TRUE(log.Contains("Failed to call ReadToFile: missing.zrvbundle"));
    BytesLoader none(std::nullopt);
    EXPECT_FALSE(none.outFile());
}

TEST_F(BundleLoadersTest, BytesLoaderOpensTheReaderOnceAndRaisesWhenItCannot) {
    int opens = 0;
    auto& reader = engine::JavaRegistry::Define(BytesLoader::ReaderClass);
    // The original is copied out first, as a wrapper that looked it up by name would call itself.
    auto open = reader.staticMethods["Open"];
    reader.staticMethods["Open"] = [&opens, open](const engine::JavaArgs& a) {
        ++opens;
        return open(a);
    };
    BytesLoader a(std::nullopt);
    BytesLoader b(std::nullopt);
    EXPECT_EQ(opens, 1);

    // Drops the reader opened above; a loader that still had it would not need the class and would
    // not throw.
    BytesLoader::ResetForTests();
    engine::JavaRegistry::Unregister(BytesLoader::ReaderClass);
    EXPECT_THROW(BytesLoader c(std::nullopt), engine::JavaException);
}
