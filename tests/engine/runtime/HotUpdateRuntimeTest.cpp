/*
 * Tests the loader that takes metadata images and code modules as bytes in memory. Images are told
 * apart by content, bytes that are no usable module are refused without being counted, and
 * distinct modules each run their entry once. The last test swaps the process-wide current runtime
 * and puts it back, while the others work on a local runtime.
 */
#include "engine/runtime/HotUpdateRuntime.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "support/MarkModules.h"

#include <gtest/gtest.h>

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
    // Same length and same beginning, so only a comparison of the full content tells them apart.
    const std::vector<uint8_t> a = {1, 2, 3}, b = {1, 2, 4};
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(a, engine::HomologousImageMode::SuperSet), engine::LoadImageErrorCode::OK);
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(b, engine::HomologousImageMode::SuperSet), engine::LoadImageErrorCode::OK);
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(a, engine::HomologousImageMode::SuperSet),
              engine::LoadImageErrorCode::HOMOLOGOUS_ASSEMBLY_HAS_LOADED);
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly({}, engine::HomologousImageMode::SuperSet),
              engine::LoadImageErrorCode::BAD_IMAGE_FORMAT);
    // Neither the duplicate nor the empty image was counted.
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
    for (const auto& mark : MarkModuleNames()) runtime.LoadModule(MarkModuleBytes(mark));
    // Compares the marks in loading order: a module mistaken for an earlier one of the same file
    // name would repeat a mark or leave one out.
    EXPECT_EQ(LoggedMarks(capture), MarkModuleNames());
    EXPECT_EQ(runtime.LoadedModuleCount(), 3u);
}

TEST(HotUpdateRuntimeTest, CurrentCanBeReplacedAndRestored) {
    struct Fake : engine::HotUpdateRuntime {
        engine::LoadImageErrorCode LoadMetadataForAOTAssembly(const std::vector<uint8_t>&,
                                                              engine::HomologousImageMode) override {
            return engine::LoadImageErrorCode::BAD_IMAGE_FORMAT;
        }
        void LoadModule(const std::vector<uint8_t>&) override {}
    };
    auto fake = std::make_shared<Fake>();
    engine::HotUpdateRuntime::SetCurrent(fake);
    EXPECT_EQ(&engine::HotUpdateRuntime::Current(), fake.get());
    // Null brings back a runtime other than the fake. The test still owns the fake, so no new
    // object can take its address and blur the comparison.
    engine::HotUpdateRuntime::SetCurrent(nullptr);
    EXPECT_NE(&engine::HotUpdateRuntime::Current(), fake.get());
}

} // namespace
