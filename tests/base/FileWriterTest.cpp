#include "base/FileWriter.h"

#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes B(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the IOException that `body` raises ("none" when it raises none).
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const engine::IOException& e) {
        return e.what();
    }
    return "none";
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

constexpr uid_t kNobody = 65534;

// Runs `body` as an ordinary user, who is refused what the file's bits refuse (root is refused nothing): in a
// forked child that gives up root when the test runs as root. The files `body` needs must be open to that
// user. Gives body's exit code.
int AsOrdinaryUser(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    return ChildProcess::RunForked([&] {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 126;
        return body();
    });
}

} // namespace

// The target changes only at Commit, as a whole; before it the bytes are in the temporary alone (Sync makes
// them readable there, for a caller that checks them first), and a writer that is not committed removes it.
TEST(FileWriterTest, TheTargetChangesOnlyAtCommit) {
    ScratchFolder dir;
    const std::string target = dir / "out";
    ScratchFolder::Write(target, B("before"));
    {
        FileWriter out(target);
        out.Write(B("new "));
        out.Write(B("bytes"));
        out.Sync();
        EXPECT_EQ(ScratchFolder::Read(target), B("before"));
        EXPECT_EQ(fs::path(out.TempPath()).parent_path(), dir.Path());
        EXPECT_EQ(ScratchFolder::Read(out.TempPath()), B("new bytes"));
    } // not committed
    EXPECT_EQ(ScratchFolder::Read(target), B("before"));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});

    // Two writers checked before either takes its place.
    FileWriter a(target), b(dir / "second");
    a.Write(B("first"));
    b.Write(B("second"));
    a.Sync();
    b.Sync();
    EXPECT_EQ(Sorted(dir.Entries()).size(), 3u);
    a.Commit();
    b.Commit();
    EXPECT_TRUE(a.TempPath().empty());
    EXPECT_EQ(ScratchFolder::Read(target), B("first"));
    EXPECT_EQ(ScratchFolder::Read(dir / "second"), B("second"));
    EXPECT_EQ(Sorted(dir.Entries()), (std::vector<std::string>{"out", "second"}));
}

// Room allocated ahead and positioned writes: the file ends at the end of what was written.
TEST(FileWriterTest, ReservedRoomIsCutToWhatWasWritten) {
    ScratchFolder dir;
    FileWriter out(dir / "out");
    out.Reserve(1 << 20);
    out.Write(B("abcdef"));
    out.WriteAt(2, B("XY"));
    out.WriteAt(8, B("end"));
    out.Commit();
    const Bytes expected = {'a', 'b', 'X', 'Y', 'e', 'f', 0, 0, 'e', 'n', 'd'};
    EXPECT_EQ(ScratchFolder::Read(dir / "out"), expected);
}

// A disk that fails (full, read-only) at each step: the error names the target and the system's reason,
// and the target stays as it was with no temporary beside it.
TEST(FileWriterTest, AFailedStepLeavesWhatWasThere) {
    ScratchFolder dir;
    const std::string target = dir / "out";
    const std::string folder = dir.Path().string();
    struct Case {
        const char* name;
        engine::fileio::Fault fault;
        int setAt; // the fault comes before the writer (0), after its first write (1), before Commit (2)
        std::string message;
    };
    const Case cases[] = {
        {"full at once", {folder, ENOSPC, 0}, 0, "cannot write " + target + ": No space left on device"},
        {"full halfway", {folder, ENOSPC, 3000}, 0, "cannot write " + target + ": No space left on device"},
        {"read-only",
         {folder, EROFS},
         0,
         "cannot write " + target + ": cannot make a file in the folder " + folder +
             ": Read-only file system"},
        {"read-only once written", {folder, EROFS}, 1, "cannot write " + target + ": Read-only file system"},
        {"read-only at the commit", {folder, EROFS}, 2, "cannot write " + target + ": Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder::Write(target, B("before"));
        const std::string error = ErrorOf([&] {
            std::optional<engine::fileio::ScopedFault> fault;
            if (c.setAt == 0) fault.emplace(c.fault);
            FileWriter out(target);
            out.Write(Bytes(2000, 1));
            if (c.setAt == 1) fault.emplace(c.fault);
            out.Write(Bytes(2000, 2));
            if (c.setAt == 2) fault.emplace(c.fault);
            out.Commit();
        });
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(ScratchFolder::Read(target), B("before"));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
    }
}

// The target is a path as a user means it: a link is followed and stays; an existing file keeps its mode
// and owner; a new one gets the umask's mode; a FIFO is written into, not replaced; a folder is refused.
TEST(FileWriterTest, TheTargetIsWhatThePathNames) {
    ScratchFolder dir;
    fs::create_directory(dir.Path() / "real");
    ScratchFolder::Write(dir / "real/file", B("old"));
    ASSERT_EQ(chmod((dir / "real/file").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) ASSERT_EQ(chown((dir / "real/file").c_str(), 4321, 4322), 0);
    fs::create_symlink("real/file", dir.Path() / "link");
    fs::create_symlink("real/later", dir.Path() / "dangling");
    auto write = [](const std::string& path, const std::string& text) {
        FileWriter out(path);
        out.Write(B(text));
        out.Commit();
    };
    write(dir / "link", "through the link");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ScratchFolder::Read(dir / "real/file"), B("through the link"));
    EXPECT_EQ(ModeOf(dir / "real/file"), 0640u);
    if (root) {
        struct stat st {};
        ASSERT_EQ(stat((dir / "real/file").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    write(dir / "dangling", "made");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "dangling"));
    EXPECT_EQ(ScratchFolder::Read(dir / "real/later"), B("made"));

    const mode_t mask = umask(027);
    write(dir / "fresh", "new");
    umask(mask);
    EXPECT_EQ(ModeOf(dir / "fresh"), 0640u);

    // The reader is open first and the bytes fit in the pipe, so the writer never waits.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        FileWriter out(dir / "fifo");
        EXPECT_TRUE(out.TempPath().empty());
        out.Write(B("into the pipe"));
        out.Commit();
    }
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 13);
    close(reader);
    EXPECT_EQ(std::string(got), "into the pipe");
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "fifo"));

    EXPECT_EQ(ErrorOf([&] { FileWriter out(dir / "real"); }), dir / "real" + " is a directory");
    EXPECT_EQ(Sorted(dir.Entries()), (std::vector<std::string>{"dangling", "fifo", "fresh", "link", "real"}));
}

// The temporary's name never passes the system's limit: every name up to NAME_MAX bytes can be written, a
// name cut in the middle of a character included.
TEST(FileWriterTest, NamesUpToTheLimitWork) {
    ScratchFolder dir;
    for (size_t length : {size_t{1}, size_t{236}, size_t{237}, size_t{250}, size_t{NAME_MAX}}) {
        std::string name(length, 'n');
        for (size_t i = 0; i + 1 < length; i += 2)
            name.replace(i, 2, "\xC3\xA9"); // é, two bytes
        FileWriter out(dir / name);
        EXPECT_LE(fs::path(out.TempPath()).filename().string().size(), size_t{NAME_MAX});
        out.Write(B("x"));
        out.Commit();
        EXPECT_EQ(ScratchFolder::Read(dir / name), B("x")) << length;
    }
}

// What the process may not write is refused, as open would refuse it: an existing file without write
// permission ("Permission denied", not replaced), and a folder that cannot take a new file, which the
// message names.
TEST(FileWriterTest, WhatTheUserMayNotWriteIsRefused) {
    ScratchFolder dir;
    // Open to the ordinary user: the scratch folder, a folder of theirs and one they may only read.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string own = dir / "own", closed = dir / "closed";
    fs::create_directory(own);
    fs::create_directory(closed);
    ScratchFolder::Write(own + "/locked", B("kept"));
    ScratchFolder::Write(closed + "/open", B("kept"));
    ASSERT_EQ(chmod((own + "/locked").c_str(), 0444), 0);
    ASSERT_EQ(chmod((closed + "/open").c_str(), 0666), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown((own + "/locked").c_str(), kNobody, kNobody), 0);
    }
    struct Case {
        std::string target;
        std::string message;
    };
    const Case cases[] = {
        {own + "/locked", "cannot write " + own + "/locked: Permission denied"},
        {closed + "/open", "cannot write " + closed + "/open: cannot make a file in the folder " + closed +
                               ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const int code = AsOrdinaryUser([&] {
            const std::string error = ErrorOf([&] {
                FileWriter out(c.target);
                out.Write(B("new"));
                out.Commit();
            });
            return error == c.message ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ScratchFolder::Read(c.target), B("kept"));
    }
    EXPECT_EQ(dir.Entries().size(), 2u);
    EXPECT_EQ(fs::directory_iterator(own)->path().filename(), "locked");
    chmod(closed.c_str(), 0755);
}

// Temporaries left by a killed process are found by their form; those of live writers stay. Before a
// process ends by a signal every live temporary goes (in a forked child: the writers stay held after).
TEST(FileWriterTest, LeftTemporariesAreRemoved) {
    ScratchFolder dir;
    const std::string target = dir / "out";
    FileWriter live(target);
    const std::string stale = dir / ".out.AbC123.tmp";
    const std::vector<std::string> others = {".out.AbC12.tmp", ".out.AbC123.tmpx", "out.AbC123.tmp",
                                             ".other.AbC123.tmp"};
    ScratchFolder::Write(stale, B("left by a killed writer"));
    for (const auto& name : others)
        ScratchFolder::Write(dir / name, B("not a temporary of out"));
    FileWriter::RemoveStaleTemporaries(target);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live.TempPath()));
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(dir / name)) << name;

    const int code = ChildProcess::RunForked([&] {
        auto* another = new FileWriter(dir / "another"); // never destroyed: its destructor would wait
        FileWriter::RemoveAllAndHold();
        return !fs::exists(another->TempPath()) && !fs::exists(live.TempPath()) ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}
