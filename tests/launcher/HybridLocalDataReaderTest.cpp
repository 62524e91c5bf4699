// The local reader and the reader attempt it shares: pool reads, the MD5 check and what Data holds; the
// deadline bounds no read of a file that is here, also when every pool thread is held by other work.
#include "launcher/HybridLocalDataReader.h"

#include "base/MD5Helper.h"
#include "engine/core/Debug.h"
#include "engine/io/FileIo.h"
#include "engine/tasks/ThreadPool.h"
#include "support/BytesOf.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ZorvaHybrid;

namespace {

class HybridLocalDataReaderTest : public ::testing::Test {
protected:
    // Runs the read to its end on the manual frames. The check here is only that the operation
    // finished, which a failed read does too, so each test has to look at Success or Error itself.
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
    // One matching hash and two ways of giving none: without a hash the content is accepted
    // unchecked.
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
    // An empty file is a success with a present but empty vector, whereas a failed read has no
    // Data at all. The assertion guards the dereference below.
    ASSERT_TRUE(reader->Data().has_value());
    EXPECT_TRUE(reader->Data()->empty());
}

// A missing file does not end the operation early. It counts as a failed attempt like any other,
// so the error names the limit of 3 that Read passes by default.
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
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& md5 : {std::string("00000000000000000000000000000000"), lower}) {
        auto reader = Read(folder_ / "data", md5);
        EXPECT_FALSE(reader->Success());
        EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
        EXPECT_FALSE(reader->Data().has_value());
    }
}

// A read that ends after its disk is done with it, as the rows of the two tests below: it gives the file's
// bytes, or fails with the disk's cause, logged once.
struct ReadCase {
    const char* name;
    bool failing; // reads fail with EIO after 4 bytes
};
constexpr ReadCase kReadCases[] = {{"a good read", false}, {"a read that fails", true}};

void ExpectReadResult(const ReadCase& c, const HybridLocalDataReader& reader, const engine::LogCapture& log,
                      const std::vector<uint8_t>& content) {
    if (!c.failing) {
        EXPECT_TRUE(reader.Success()) << reader.Error().value_or("");
        EXPECT_EQ(reader.Data(), content);
        return;
    }
    // One attempt, ended after the deadline: no second read.
    EXPECT_EQ(reader.Error(), std::optional<std::string>("Operation failed, timeout"));
    EXPECT_FALSE(reader.Data().has_value());
    EXPECT_NE(reader.Cause().find("Input/output error"), std::string::npos) << reader.Cause();
    EXPECT_EQ(log.Count("Input/output error"), 1u);
}

// The read has begun (a FIFO's reader has opened it) and its bytes come only after the attempt's first look
// at it, past the 30 s limit: the read under way finishes in its attempt and its outcome counts.
TEST_F(HybridLocalDataReaderTest, AReadUnderWayAtTheDeadlineFinishesAndCounts) {
    const auto content = BytesOf("package bytes");
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ManualFrameRunner runner;
        const std::string fifo = folder_ / (std::string("fifo ") + c.name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        engine::LogCapture log;
        engine::fileio::ScopedFault fault(
            {.under = folder_.Path(), .readErrno = c.failing ? EIO : 0, .readAfter = 4});
        auto reader =
            std::make_shared<HybridLocalDataReader>(fifo, MD5Helper::Bytes2MD5(content), 3, 30, true);
        auto done = runner.Start(reader->Operation());
        int fd = -1;
        while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
            runner.Player().Step(0);
            std::this_thread::yield();
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        runner.Player().Step(31);
        EXPECT_FALSE(*done) << "the attempt gave up on its read";
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        ASSERT_TRUE(runner.Player().RunUntil([&done] { return *done; }, 120, 0.5)) << "the step never ended";
        ExpectReadResult(c, *reader, log, content);
    }
}

// Every worker and I/O thread is taken for good: the read still ends in its attempt (it runs beside the
// pool, and the attempt hashes the bytes itself), with the file's bytes or the disk's cause.
TEST_F(HybridLocalDataReaderTest, WithEveryPoolThreadHeldTheReadStillEnds) {
    const auto content = BytesOf("package bytes");
    ScratchFolder::Write(folder_ / "data", content);
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ManualFrameRunner runner;
        engine::LogCapture log;
        engine::fileio::ScopedFault fault(
            {.under = folder_.Path(), .readErrno = c.failing ? EIO : 0, .readAfter = 4});
        auto reader = std::make_shared<HybridLocalDataReader>(folder_ / "data", MD5Helper::Bytes2MD5(content),
                                                              3, 30, true);
        {
            HeldPoolThreads heldWorkers(workers);
            HeldPoolThreads heldIo(io, /*io=*/true);
            ASSERT_TRUE(runner.Run(reader->Operation(), 120, /*dt=*/0.5)) << "the step never ended";
        }
        ExpectReadResult(c, *reader, log, content);
    }
    // Every thread in here: the read and hash taken back have let go.
    HeldPoolThreads drainedWorkers(workers);
    HeldPoolThreads drainedIo(io, /*io=*/true);
}

// The input check fails before any attempt is made, so the error is its own message and not the
// one about retries.
TEST_F(HybridLocalDataReaderTest, EmptyPathFailsTheInputCheck) {
    auto reader = Read("", std::nullopt);
    EXPECT_EQ(reader->Error(), std::optional<std::string>("Read data failed path to file is null or empty"));
}

} // namespace
