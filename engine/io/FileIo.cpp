/*
 * Wraps the file system calls so that a set fault can make those on files under one folder fail or
 * stop short. Read and write wrappers first ask a shared, mutex-guarded state how many of the
 * requested bytes may pass, then hand the real call that reduced count. Open and Rename are judged
 * by path, calls on a descriptor by the path the kernel reports for it. While no fault is armed,
 * one atomic flag lets calls skip the lock.
 */
#include "engine/io/FileIo.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::fileio {
namespace {

// The mutex guards the fault and both byte counters, which run across all descriptors under the
// folder.
struct State {
    std::mutex m;
    Fault fault;
    uint64_t written = 0;
    uint64_t read = 0;
};

// Only a shortcut past the lock, so relaxed order is enough: the fault itself is read under the
// mutex, and a thread that still sees true after a clear finds zero errnos and passes.
std::atomic<bool> armed{false};

State& Faults() {
    static State s;
    return s;
}

// Matches whole path components: "/a/b" holds "/a/b" and "/a/b/c" but not "/a/bc". The last test
// serves a folder that ends in a slash, such as "/".
bool Under(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/');
}

std::string Absolute(const char* path) {
    std::error_code ec;
    // Resolves symlinks in the part of the path that exists, so the result compares with what
    // /proc reports, and also works for a file yet to be created.
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? std::string(path) : p.lexically_normal().string();
}

std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    // readlink adds no terminator, so the length must come from its result.
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// How many of `count` bytes a write under the fault may write: all of them, part, or none (errno set).
ssize_t WriteRoom(int fd, size_t count) {
    if (!armed.load(std::memory_order_relaxed)) return static_cast<ssize_t>(count);
    State& s = Faults();
    std::lock_guard lock(s.m);
    if (s.fault.writeErrno == 0 || !Under(PathOf(fd), s.fault.under)) return static_cast<ssize_t>(count);
    // Errors other than a full disk fail at once, whatever writeAfter says.
    if (s.fault.writeErrno != ENOSPC) {
        errno = s.fault.writeErrno;
        return -1;
    }
    // The comparison keeps the unsigned subtraction from wrapping.
    const uint64_t room = s.written < s.fault.writeAfter ? s.fault.writeAfter - s.written : 0;
    if (room == 0 && count > 0) {
        errno = ENOSPC;
        return -1;
    }
    // With writeAfter 10 and 8 bytes written, a write of 5 gets 2; the next non-empty write fails
    // with ENOSPC.
    const size_t allowed = static_cast<size_t>(std::min<uint64_t>(room, count));
    s.written += allowed;
    return static_cast<ssize_t>(allowed);
}

// Whether a read under the fault fails (errno set), and how many of `count` bytes it may read.
ssize_t ReadRoom(int fd, size_t count) {
    if (!armed.load(std::memory_order_relaxed)) return static_cast<ssize_t>(count);
    State& s = Faults();
    std::lock_guard lock(s.m);
    if (s.fault.readErrno == 0 || !Under(PathOf(fd), s.fault.under)) return static_cast<ssize_t>(count);
    const uint64_t room = s.read < s.fault.readAfter ? s.fault.readAfter - s.read : 0;
    if (room == 0 && count > 0) {
        errno = s.fault.readErrno;
        // With readFailures 2, two reads fail and the third passes. errno is set first because
        // this may zero readErrno. A count of -1 never reaches the decrement.
        if (s.fault.readFailures > 0 && --s.fault.readFailures == 0) s.fault.readErrno = 0;
        return -1;
    }
    const size_t allowed = static_cast<size_t>(std::min<uint64_t>(room, count));
    s.read += allowed;
    return static_cast<ssize_t>(allowed);
}

// Whether a path is on a folder the fault has made read-only.
bool ReadOnly(const char* path) {
    if (!armed.load(std::memory_order_relaxed)) return false;
    State& s = Faults();
    std::lock_guard lock(s.m);
    return s.fault.writeErrno == EROFS && Under(Absolute(path), s.fault.under);
}

} // namespace

int Open(const char* path, int flags, mode_t mode) {
    const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    if (writes && ReadOnly(path)) {
        errno = EROFS;
        return -1;
    }
    return ::open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, size_t count) {
    const ssize_t allowed = ReadRoom(fd, count);
    if (allowed < 0) return -1;
    return ::read(fd, buffer, static_cast<size_t>(allowed));
}

// Draws on the same byte budget as Read, whatever the offset.
ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) {
    const ssize_t allowed = ReadRoom(fd, count);
    if (allowed < 0) return -1;
    return ::pread(fd, buffer, static_cast<size_t>(allowed), offset);
}

ssize_t Write(int fd, const void* data, size_t count) {
    const ssize_t allowed = WriteRoom(fd, count);
    if (allowed < 0) return -1;
    return ::write(fd, data, static_cast<size_t>(allowed));
}

ssize_t Pwrite(int fd, const void* data, size_t count, off_t offset) {
    const ssize_t allowed = WriteRoom(fd, count);
    if (allowed < 0) return -1;
    return ::pwrite(fd, data, static_cast<size_t>(allowed), offset);
}

int Fallocate(int fd, int mode, off_t offset, off_t length) {
    if (armed.load(std::memory_order_relaxed)) {
        State& s = Faults();
        std::lock_guard lock(s.m);
        if (s.fault.writeErrno != 0 && Under(PathOf(fd), s.fault.under)) {
            errno = s.fault.writeErrno;
            return -1;
        }
    }
    return ::fallocate(fd, mode, offset, length);
}

int Fsync(int fd) {
    if (armed.load(std::memory_order_relaxed)) {
        State& s = Faults();
        std::lock_guard lock(s.m);
        // Under ENOSPC a flush still reaches the disk.
        if (s.fault.writeErrno == EROFS && Under(PathOf(fd), s.fault.under)) {
            errno = EROFS;
            return -1;
        }
    }
    return ::fsync(fd);
}

int Rename(const char* from, const char* to) {
    if (ReadOnly(from) || ReadOnly(to)) {
        errno = EROFS;
        return -1;
    }
    return std::rename(from, to);
}

ReadAllResult ReadAll(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = Open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {.openError = errno};
    // The size is a hint: a file may be longer or shorter by the time it is read, and some report none.
    struct stat st {};
    // The spare byte lets a 100-byte file end without growing the buffer: one read returns 100,
    // the next asks for 1 and gets 0.
    out.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096);
    size_t done = 0;
    int error = 0;
    for (;;) {
        // A full buffer must grow first, since a read of zero bytes would look like the end of the
        // file.
        if (done == out.size()) out.resize(out.size() * 2);
        const ssize_t n = Read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Saved now, as close may change errno.
        if (n < 0) error = errno;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // A failed read leaves no partial data in the output.
    out.resize(error == 0 ? done : 0);
    return {.readError = error};
}

void SetFault(const Fault& fault) {
    State& s = Faults();
    std::lock_guard lock(s.m);
    s.fault = fault;
    // Put in the same form as the paths it is compared with.
    s.fault.under = Absolute(fault.under.c_str());
    s.written = 0;
    s.read = 0;
    armed.store(true, std::memory_order_relaxed);
}

void ClearFault() {
    State& s = Faults();
    std::lock_guard lock(s.m);
    s.fault = Fault{};
    armed.store(false, std::memory_order_relaxed);
}

} // namespace engine::fileio
