// The packaged-file reader: a path under the streaming-assets folder, read through an inner web reader.
#include "launcher/HybridInpackDataReader.h"

#include "base/MD5Helper.h"
#include "engine/io/Application.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

class HybridInpackDataReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ApplicationConfig config;
        config.appFolder = app_.Path().string();
        config.dataFolder = (app_ / "data");
        engine::Application::Configure(config);
    }
    // The configured paths point into app_, which is deleted with the fixture, so the static
    // configuration must not outlive the test.
    void TearDown() override { engine::Application::ResetForTests(); }
    ScratchFolder app_;
    ManualFrameRunner runner_;
};

// The same file is read twice and only the expected hash differs, so the second failure can come
// from nothing but the hash check.
TEST_F(HybridInpackDataReaderTest, ReadsAPackagedFileAndChecksItsHash) {
    ScratchFolder::Write(engine::Application::streamingAssetsPath() + "/__zrvh", {'h', 'i'});
    for (auto [md5, succeeds] : {std::pair{MD5Helper::String2MD5("hi"), true},
                                 std::pair{MD5Helper::String2MD5("other"), false}}) {
        auto reader = std::make_shared<HybridInpackDataReader>("__zrvh", md5, 2, 30, true);
        // The caller passes a relative name; the reader puts the streaming-assets folder in front
        // of it and keeps both forms.
        EXPECT_EQ(reader->PathToFile(), engine::Application::streamingAssetsPath() + "/__zrvh");
        EXPECT_EQ(reader->RelativePath(), "__zrvh");
        ASSERT_TRUE(runner_.Run(reader->Operation()));
        EXPECT_EQ(reader->Success(), succeeds);
        // After a mismatch the bytes that were read are not handed out: Data is nullopt, not the
        // unverified content.
        EXPECT_EQ(reader->Data(), succeeds ? std::optional<std::vector<uint8_t>>({'h', 'i'}) : std::nullopt);
    }
}

} // namespace
