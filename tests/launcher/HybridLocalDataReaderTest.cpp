// The local reader and the reader attempt it shares: pool reads, the MD5 check and what Data holds.
#include "launcher/HybridLocalDataReader.h"

#include "base/MD5Helper.h"
#include "engine/tasks/ThreadPool.h"
#include "support/BytesOf.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

class HybridLocalDataReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<HybridLocalDataReader> Read(const std::string& path, std::optional<std::string> md5,
                                                int32_t retry = 3, bool checkInput = true) {
        auto reader = std::make_shared<HybridLocalDataReader>(path, std::move(md5), retry, 30, checkInput);
        EXPECT_TRUE(runner_.Run(reader->Operation()));
        return reader;
    }
    ManualFrameRunner runner_;
    ScratchFolder folder_;
};

TEST_F(HybridLocalDataReaderTest, ReadsTheWholeFileWithOrWithoutAHash) {
    const auto content = BytesOf("package bytes");
    ScratchFolder::Write(folder_ / "data", content);
    for (std::optional<std::string> md5 : {std::optional<std::string>(MD5Helper::Bytes2MD5(content)),
                                           std::optional<std::string>(""), std::optional<std::string>()}) {
        auto reader = Read(folder_ / "data", md5);
        EXPECT_TRUE(reader->Success());
        EXPECT_EQ(reader->Data(), content);
    }
}

TEST_F(HybridLocalDataReaderTest, EmptyFileWithoutHashGivesEmptyData) {
    ScratchFolder::Write(folder_ / "empty", {});
    auto reader = Read(folder_ / "empty", std::nullopt);
    EXPECT_TRUE(reader->Success());
    ASSERT_TRUE(reader->Data().has_value());
    EXPECT_TRUE(reader->Data()->empty());
}

TEST_F(HybridLocalDataReaderTest, MissingFileUsesUpTheAttempts) {
    auto reader = Read(folder_ / "missing", std::nullopt);
    EXPECT_FALSE(reader->Success());
    EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
    EXPECT_FALSE(reader->Data().has_value());
}

TEST_F(HybridLocalDataReaderTest, WrongHashNeverSucceedsAndKeepsNoData) {
    ScratchFolder::Write(folder_ / "data", BytesOf("package bytes"));
    // A lower-case copy of the right hash is a different text.
    std::string lower = MD5Helper::Bytes2MD5(BytesOf("package bytes"));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& md5 : {std::string("00000000000000000000000000000000"), lower}) {
        auto reader = Read(folder_ / "data", md5);
        EXPECT_FALSE(reader->Success());
        EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
        EXPECT_FALSE(reader->Data().has_value());
    }
}

// The hash's lane is taken for good: the read still ends, with its data (the attempt hashes it itself).
TEST_F(HybridLocalDataReaderTest, WithEveryWorkerHeldTheReadStillGivesItsData) {
    const auto content = BytesOf("package bytes");
    ScratchFolder::Write(folder_ / "data", content);
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    auto reader =
        std::make_shared<HybridLocalDataReader>(folder_ / "data", MD5Helper::Bytes2MD5(content), 3, 30, true);
    {
        HeldPoolThreads held(workers);
        ASSERT_TRUE(runner_.Run(reader->Operation(), 120)) << "the step never ended";
    }
    EXPECT_TRUE(reader->Success());
    EXPECT_EQ(reader->Data(), content);
    HeldPoolThreads drained(workers); // every thread in here: the hash taken back has let go
}

TEST_F(HybridLocalDataReaderTest, EmptyPathFailsTheInputCheck) {
    auto reader = Read("", std::nullopt);
    EXPECT_EQ(reader->Error(), std::optional<std::string>("Read data failed path to file is null or empty"));
}

} // namespace
