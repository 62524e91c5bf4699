// The writer: replacing a file through a verified temporary, making folders, and its final failures; the
// deadline bounds no write of bytes that are here, also when every I/O thread is held by other work.
#include "launcher/HybridDataWriter.h"

#include "base/MD5Helper.h"
#include "support/BytesOf.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"
#include "support/XorshiftBytes.h"

#include <gtest/gtest.h>

#include "engine/core/Debug.h"
#include "engine/io/FileIo.h"
#include "engine/tasks/ThreadPool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

using namespace ZorvaHybrid;

namespace {

class HybridDataWriterTest : public ::testing::Test {
protected:
    std::shared_ptr<HybridDataWriter> Write(const std::string& path, std::optional<std::vector<uint8_t>> data,
                                            int32_t retry = 3) {
        auto writer = std::make_shared<HybridDataWriter>(path, std::move(data), retry, 30, true);
        EXPECT_TRUE(runner_.Run(writer->Operation()));
        return writer;
    }
    ManualFrameRunner runner_;
    ScratchFolder folder_;
};

TEST_F(HybridDataWriterTest, ReplacesALongerFileWithTheNewBytesOnly) {
    ScratchFolder::Write(folder_ / "data", BytesOf("a much longer old content of the file"));
    auto writer = Write(folder_ / "data", BytesOf("short"));
    EXPECT_TRUE(writer->Success());
    EXPECT_EQ(ScratchFolder::Read(folder_ / "data"), BytesOf("short"));
    EXPECT_EQ(writer->DataMD5(), MD5Helper::String2MD5("short"));
    // The temporary beside the file is gone.
    EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"data"});
}

// A package is written in 8 MiB pieces, each handed to the disk on its own: whole around the pieces' edges.
TEST_F(HybridDataWriterTest, WritesPackageSizedDataWholeAcrossItsPieces) {
    constexpr size_t kPiece = size_t{8} << 20;
    for (size_t size : {kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 3}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 13 + i / 8191);
        auto writer = Write(folder_ / "data", bytes, /*retry=*/1);
        EXPECT_TRUE(writer->Success()) << size << ": " << writer->Error().value_or("");
        EXPECT_TRUE(ScratchFolder::Read(folder_ / "data") == bytes) << size;
    }
}

// A pair save (a manifest and its data) on a disk that has room or fills at `room` bytes: it ends with the
// new pair, or with the old one and the disk's cause, logged once; never with a temporary beside them.
struct PairCase {
    const char* name;
    int error;     // 0: the disk has room
    uint64_t room; // bytes written before the disk is full
};

std::shared_ptr<HybridDataWriter> PairWriter(const ScratchFolder& folder,
                                             HybridDataOperator::SharedBytes data, int32_t retry) {
    ScratchFolder::Write(folder / "m", BytesOf("old manifest"));
    ScratchFolder::Write(folder / "d", BytesOf("old data"));
    return std::make_shared<HybridDataWriter>(
        std::vector<HybridDataWriter::File>{
            {folder / "m", std::make_shared<const std::optional<std::vector<uint8_t>>>(BytesOf("new m"))},
            {folder / "d", std::move(data)}},
        retry, 30, true);
}

void ExpectPairResult(const PairCase& c, const HybridDataWriter& writer, const ScratchFolder& folder,
                      const std::vector<uint8_t>& data, const engine::LogCapture& log,
                      const std::string& failure) {
    auto entries = folder.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"d", "m"}));
    if (c.error == 0) {
        EXPECT_TRUE(writer.Success()) << writer.Error().value_or("");
        EXPECT_EQ(ScratchFolder::Read(folder / "m"), BytesOf("new m"));
        EXPECT_TRUE(ScratchFolder::Read(folder / "d") == data);
        return;
    }
    EXPECT_EQ(writer.Error(), std::optional<std::string>(failure));
    EXPECT_NE(writer.Cause().find("No space left on device"), std::string::npos) << writer.Cause();
    EXPECT_EQ(log.Count("No space left on device"), 1u);
    EXPECT_EQ(ScratchFolder::Read(folder / "m"), BytesOf("old manifest"));
    EXPECT_EQ(ScratchFolder::Read(folder / "d"), BytesOf("old data"));
}

// One attempt only (a second one would fail the operator): the first look at the save comes at 31 s of a
// 30 s limit, long before the disk has taken and given back 32 MiB. The save under way finishes and its
// outcome counts: the new pair, or a disk that fills late in the data with its cause.
TEST_F(HybridDataWriterTest, ASaveUnderWayAtTheDeadlineFinishesAndCounts) {
    const auto data = XorshiftBytes(5, size_t{32} << 20);
    for (const PairCase c : {PairCase{"room", 0, 0}, PairCase{"full", ENOSPC, size_t{30} << 20}}) {
        SCOPED_TRACE(c.name);
        ManualFrameRunner runner;
        auto writer =
            PairWriter(folder_, std::make_shared<const std::optional<std::vector<uint8_t>>>(data), 1);
        engine::LogCapture log;
        {
            engine::fileio::ScopedFault fault(
                {.under = folder_.Path(), .writeErrno = c.error, .writeAfter = c.room});
            ASSERT_TRUE(runner.Run(writer->Operation(), 1e9, /*dt=*/31));
        }
        ExpectPairResult(c, *writer, folder_, data, log, "Operation failed, max retry reached :1");
    }
}

// Every I/O thread is taken for good: the save still ends in its attempt, on a thread of its own, with the
// right outcome; the write taken back, still queued, holds no package.
TEST_F(HybridDataWriterTest, WithEveryIoThreadHeldTheSaveStillEnds) {
    const auto data = XorshiftBytes(9, (size_t{1} << 20) + 7);
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    for (const PairCase c : {PairCase{"room", 0, 0}, PairCase{"full", ENOSPC, 0}}) {
        SCOPED_TRACE(c.name);
        ManualFrameRunner runner;
        auto bytes = std::make_shared<const std::optional<std::vector<uint8_t>>>(data);
        std::weak_ptr<const std::optional<std::vector<uint8_t>>> watch = bytes;
        auto writer = PairWriter(folder_, std::move(bytes), 3);
        engine::LogCapture log;
        {
            HeldPoolThreads held(io, /*io=*/true);
            {
                engine::fileio::ScopedFault fault(
                    {.under = folder_.Path(), .writeErrno = c.error, .writeAfter = c.room});
                ASSERT_TRUE(runner.Run(writer->Operation(), 120, /*dt=*/0.5)) << "the step never ended";
            }
            ExpectPairResult(c, *writer, folder_, data, log, "Operation failed, timeout");
            writer.reset();
            EXPECT_TRUE(watch.expired());
        }
    }
    HeldPoolThreads drained(io, /*io=*/true); // every thread in here: the writes taken back have let go
}

TEST_F(HybridDataWriterTest, CreatesAMissingFolder) {
    const std::string path = folder_ / "a/b/data";
    auto writer = Write(path, BytesOf("bytes"));
    EXPECT_TRUE(writer->Success());
    EXPECT_EQ(ScratchFolder::Read(path), BytesOf("bytes"));
}

TEST_F(HybridDataWriterTest, InputCheckRefusesMissingOrEmptyDataWithoutWriting) {
    const std::string path = folder_ / "data";
    for (std::optional<std::vector<uint8_t>> data :
         {std::optional<std::vector<uint8_t>>(),
          std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{})}) {
        auto writer = Write(path, data);
        EXPECT_EQ(writer->Error(),
                  std::optional<std::string>("Save to " + path + " failed data is null or empty"));
    }
    EXPECT_EQ(Write("", BytesOf("x"))->Error(),
              std::optional<std::string>("Save to  failed localPath is null or empty"));
    EXPECT_TRUE(folder_.Entries().empty());
}

// Leftovers of killed writes go before a write; those of a write still running stay (FileWriterTest).
TEST_F(HybridDataWriterTest, RemovesTheTemporariesOfWritesThatDiedBeforeWriting) {
    // Left by writes of this file killed with their process (also in the form earlier versions wrote), and
    // names that are not of either form.
    for (const char* name :
         {".data.Ab3dEf.tmp", ".data.zzzzzz.tmp", "data@write@7", "data@write@123", ".data.x.tmp", "data.tmp",
          ".other.abcdef.tmp", "data@write@", "data@write@x", "other@write@1"})
        ScratchFolder::Write(folder_ / name, BytesOf("a package-sized leftover"));
    auto writer = Write(folder_ / "data", BytesOf("bytes"));
    EXPECT_TRUE(writer->Success());
    const std::vector<std::string> kept = {".data.x.tmp", ".other.abcdef.tmp", "data",         "data.tmp",
                                           "data@write@", "data@write@x",      "other@write@1"};
    auto entries = folder_.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, kept);
}

TEST_F(HybridDataWriterTest, AWriterWithoutDataNeverSucceedsAlsoWithoutTheInputCheck) {
    auto writer =
        std::make_shared<HybridDataWriter>(folder_ / "data", std::nullopt, 2, 30, /*checkInput=*/false);
    ASSERT_TRUE(runner_.Run(writer->Operation()));
    EXPECT_FALSE(writer->Success());
    EXPECT_EQ(writer->Error(), std::optional<std::string>("Operation failed, max retry reached :2"));
    EXPECT_FALSE(writer->DataMD5().has_value());
    EXPECT_TRUE(folder_.Entries().empty());
}

TEST_F(HybridDataWriterTest, FileThatCannotBeReplacedIsAFinalFailure) {
    // A folder with content where the file belongs cannot be replaced by a file.
    ScratchFolder::Write(folder_ / "data/inside", BytesOf("keep"));
    auto writer = Write(folder_ / "data", BytesOf("bytes"));
    ASSERT_TRUE(writer->Error().has_value());
    EXPECT_EQ(
        writer->Error()->rfind("Save to " + (folder_ / "data") + " failed could not remove existing: ", 0),
        0u)
        << *writer->Error();
    EXPECT_EQ(ScratchFolder::Read(folder_ / "data/inside"), BytesOf("keep"));
    EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"data"});
}

// On a full or read-only disk a set of files stays as it was, with no temporary beside it; every failed
// attempt writes its cause to the engine log once, and the writer keeps it with the file that failed.
TEST_F(HybridDataWriterTest, ASetOnAFailingDiskStaysAsItWasAndEachAttemptLogsItsCause) {
    struct Case {
        int error;
        uint64_t room;
        const char* reason;
    };
    for (const Case c :
         {Case{ENOSPC, 0, "No space left on device"}, Case{ENOSPC, 5, "No space left on device"},
          Case{EROFS, 0, "Read-only file system"}}) {
        SCOPED_TRACE(c.reason + std::string(" ") + std::to_string(c.room));
        ScratchFolder::Write(folder_ / "m", BytesOf("old manifest"));
        ScratchFolder::Write(folder_ / "d", BytesOf("old data"));
        auto writer = std::make_shared<HybridDataWriter>(
            std::vector<HybridDataWriter::File>{
                {folder_ / "m",
                 std::make_shared<const std::optional<std::vector<uint8_t>>>(BytesOf("new m"))},
                {folder_ / "d",
                 std::make_shared<const std::optional<std::vector<uint8_t>>>(BytesOf("new data"))}},
            3, 30, true);
        engine::LogCapture log;
        {
            engine::fileio::ScopedFault fault(
                {.under = folder_.Path(), .writeErrno = c.error, .writeAfter = c.room});
            ASSERT_TRUE(runner_.Run(writer->Operation()));
        }
        EXPECT_EQ(writer->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
        EXPECT_EQ(log.Count(c.reason), 3u);
        EXPECT_NE(writer->Cause().find(c.reason), std::string::npos) << writer->Cause();
        EXPECT_EQ(writer->FailedPath(), folder_ / "d"); // the larger file is written first
        EXPECT_EQ(ScratchFolder::Read(folder_ / "m"), BytesOf("old manifest"));
        EXPECT_EQ(ScratchFolder::Read(folder_ / "d"), BytesOf("old data"));
        auto entries = folder_.Entries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"d", "m"}));
    }
}

} // namespace
