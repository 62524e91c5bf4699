#include "engine/runtime/HotUpdateRuntime.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "support/MarkModules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A path that cannot be opened gives an empty vector and no error; the search for the library
// relies on this to try its next path.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HotUpdateRuntimeTest, MetadataImagesAreTakenByContent) {
    engine::MemoryFileRuntime runtime;
    const std::vector<uint8_t> a = {1, 2, 3}, b = {1, 2, 4};
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(a, engine::HomologousImageMode::SuperSet),
              engine::LoadImageErrorCode::OK);
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(b, engine::HomologousImageMode::SuperSet),
              engine::LoadImageErrorCode::OK);
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(a, engine::HomologousImageMode::SuperSet),
              engine::LoadImageErrorCode::HOMOLOGOUS_ASSEMBLY_HAS_LOADED);
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly({}, engine::HomologousImageMode::SuperSet),
              engine::LoadImageErrorCode::BAD_IMAGE_FORMAT);
    EXPECT_EQ(runtime.LoadedImageCount(), 2u);
}

TEST(HotUpdateRuntimeTest, BytesThatAreNoModuleAreRefused) {
    engine::MemoryFileRuntime runtime;
    EXPECT_THROW(runtime.LoadModule({}), engine::FormatException);
    EXPECT_THROW(runtime.LoadModule({'n', 'o', 't', ' ', 'e', 'l', 'f'}), engine::FormatException);
    // A real shared object without the entry function (zlib, which the build needs anyway; not one of
    // ours, whose second copy would run its initialisers again).
    std::vector<uint8_t> lib;
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1"})
        if (lib.empty()) lib = ReadFile(path);
    ASSERT_FALSE(lib.empty());
    EXPECT_THROW(runtime.LoadModule(lib), engine::FormatException);
    EXPECT_EQ(runtime.LoadedModuleCount(), 0u);
}

TEST(HotUpdateRuntimeTest, EveryModuleRunsItsOwnEntryOnce) {
    // Three distinct modules of the same file name, loaded one after another: each is its own object.
    engine::MemoryFileRuntime runtime;
    engine::LogCapture capture;
    for (const auto& mark : MarkModuleNames())
        runtime.LoadModule(MarkModuleBytes(mark));
    EXPECT_EQ(LoggedMarks(capture), MarkModuleNames());
    EXPECT_EQ(runtime.LoadedModuleCount(), 3u);
}

// The runtime takes a module's bytes into its memory file piece by piece, giving each written piece of the
// buffer back: the file must hold every byte given, across the pieces' and pages' edges.
TEST(HotUpdateRuntimeTest, AModuleLongerThanAPieceReachesItsMemoryFileWhole) {
    engine::MemoryFileRuntime runtime;
    engine::LogCapture capture;
    // Bytes after its segments do not change what the loader maps; 9 MiB and a bit make three pieces.
    std::vector<uint8_t> module = MarkModuleBytes("alpha");
    for (size_t i = 0; i < (size_t{9} << 20) + 123; ++i)
        module.push_back(static_cast<uint8_t>(i * 7 + i / 4099));
    const std::vector<uint8_t> given = module;
    runtime.LoadModule(std::move(module));
    EXPECT_EQ(LoggedMarks(capture), std::vector<std::string>{"alpha"});
    // The newest memory file of the process is that module's.
    std::string newest;
    int newestFd = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec).string();
        const int fd = std::stoi(entry.path().filename().string());
        if (!ec && target.starts_with("/memfd:zorva_module") && fd > newestFd) {
            newestFd = fd;
            newest = entry.path().string();
        }
    }
    ASSERT_FALSE(newest.empty());
    EXPECT_TRUE(ReadFile(newest) == given);
}

TEST(HotUpdateRuntimeTest, CurrentCanBeReplacedAndRestored) {
    struct Fake : engine::HotUpdateRuntime {
        engine::LoadImageErrorCode LoadMetadataForAOTAssembly(std::vector<uint8_t>,
                                                              engine::HomologousImageMode) override {
            return engine::LoadImageErrorCode::BAD_IMAGE_FORMAT;
        }
        void LoadModule(std::vector<uint8_t>) override {}
    };
    auto fake = std::make_shared<Fake>();
    engine::HotUpdateRuntime::SetCurrent(fake);
    EXPECT_EQ(&engine::HotUpdateRuntime::Current(), fake.get());
    engine::HotUpdateRuntime::SetCurrent(nullptr);
    EXPECT_NE(&engine::HotUpdateRuntime::Current(), fake.get());
}

} // namespace
