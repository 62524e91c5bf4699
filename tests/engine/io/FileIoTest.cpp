// The file seam's faults, as the tests of the layers above use them.
#include "engine/io/FileIo.h"
#include "support/ScratchFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace engine::fileio;

namespace {

int OpenForWrite(const std::string& path) {
    return Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

} // namespace

TEST(FileIoTest, FullDiskWritesUpToTheRoomThenFails) {
    ScratchFolder dir;
    const std::string inside = dir / "a";
    // The fault lets 10 bytes through for paths below this folder: the first write takes 8, the
    // second comes back short with 2, and the third has no room left and fails.
    ScopedFault fault({.under = dir.Path(), .writeErrno = ENOSPC, .writeAfter = 10});
    const int fd = OpenForWrite(inside);
    ASSERT_GE(fd, 0);
    const char bytes[8] = {};
    EXPECT_EQ(Write(fd, bytes, 8), 8);
    EXPECT_EQ(Write(fd, bytes, 8), 2); // the room that was left
    EXPECT_EQ(Write(fd, bytes, 8), -1);
    EXPECT_EQ(errno, ENOSPC);
    // Reserving space fails for the same reason as the third write, while a flush adds no bytes
    // and so still succeeds.
    EXPECT_EQ(Fallocate(fd, 0, 0, 100), -1);
    EXPECT_EQ(Fsync(fd), 0);
    close(fd);
    EXPECT_EQ(Rename(inside.c_str(), (dir / "b").c_str()), 0); // a rename needs no room
}

TEST(FileIoTest, ReadOnlyDiskRefusesEveryChangeButReads) {
    ScratchFolder dir;
    ScratchFolder::Write(dir / "kept", {1, 2, 3});
    ScopedFault fault({.under = dir.Path(), .writeErrno = EROFS});
    EXPECT_EQ(OpenForWrite(dir / "new"), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(Rename((dir / "kept").c_str(), (dir / "moved").c_str()), -1);
    EXPECT_EQ(errno, EROFS);
    const int fd = Open((dir / "kept").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // One byte larger than the file, so a result of 3 shows that the whole content was read.
    char buffer[4];
    EXPECT_EQ(Read(fd, buffer, 4), 3);
    close(fd);
}

TEST(FileIoTest, ReadErrorAfterNBytesLastsOrClears) {
    ScratchFolder dir;
    ScratchFolder::Write(dir / "f", std::vector<uint8_t>(100, 7));
    // A count of -1 makes the error last. With 2, the failing Read and the Pread below use up both
    // failures, and the Read after them goes through.
    for (const int failures : {-1, 2}) {
        ScopedFault fault({.under = dir.Path(), .readErrno = EIO, .readAfter = 30, .readFailures = failures});
        const int fd = Open((dir / "f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[64];
        EXPECT_EQ(Read(fd, buffer, 64), 30);
        EXPECT_EQ(Read(fd, buffer, 64), -1);
        EXPECT_EQ(errno, EIO);
        // Offset 0 was read without trouble before, yet this fails: the fault goes by the bytes
        // already handed out, not by the position in the file.
        EXPECT_EQ(Pread(fd, buffer, 64, 0), -1);
        // The failed calls do not move the file position. Once the error clears, 100 - 30 = 70
        // bytes remain, enough to fill the buffer of 64.
        EXPECT_EQ(Read(fd, buffer, 64), failures < 0 ? -1 : 64) << failures;
        close(fd);
    }
    const int fd = Open((dir / "f").c_str(), O_RDONLY); // no fault: the plain call
    char buffer[128];
    EXPECT_EQ(Read(fd, buffer, 128), 100);
    close(fd);
}

TEST(FileIoTest, ReadAllSaysWhetherTheOpenOrTheReadFailed) {
    ScratchFolder dir;
    ScratchFolder::Write(dir / "f", std::vector<uint8_t>(10000, 7));
    std::vector<uint8_t> out;
    EXPECT_TRUE(ReadAll((dir / "f").c_str(), out).ok());
    EXPECT_EQ(out, std::vector<uint8_t>(10000, 7));
    EXPECT_EQ(ReadAll((dir / "none").c_str(), out).openError, ENOENT);
    ScopedFault fault({.under = dir.Path(), .readErrno = EIO, .readAfter = 4096});
    // The open succeeds and 4096 of the 10000 bytes can be read before the error. The part already
    // read must not be left in the output, where a caller could take it for the whole file.
    const ReadAllResult failed = ReadAll((dir / "f").c_str(), out);
    EXPECT_EQ(failed.openError, 0);
    EXPECT_EQ(failed.readError, EIO);
    EXPECT_TRUE(out.empty());
}
