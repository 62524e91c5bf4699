// The system calls on files, in one place, so that a test can make the disk fail as a phone's does: writes
// that meet a full or read-only disk, reads that meet an I/O error. With no fault set, each call is the
// system call itself (one relaxed atomic load more). Each returns what the system call returns and sets
// errno as it does.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace engine::fileio {

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, size_t count);
ssize_t Pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t Write(int fd, const void* data, size_t count);
ssize_t Pwrite(int fd, const void* data, size_t count, off_t offset);
int Fallocate(int fd, int mode, off_t offset, off_t length);
int Fsync(int fd);
int Rename(const char* from, const char* to);

// Reads the whole file at `path` into `out` through Open and Read. What failed, if anything: the open or
// the read, with the errno (ENOENT for a file that is not there).
struct ReadAllResult {
    int openError = 0;
    int readError = 0;
    bool ok() const { return openError == 0 && readError == 0; }
};
ReadAllResult ReadAll(const char* path, std::vector<uint8_t>& out);

// A fault of the files under one folder (`under`, compared by absolute path), for tests.
// - writeErrno ENOSPC: writes and allocations fail once `writeAfter` bytes in all have been written under
//   the folder since the fault was set (a write that crosses the limit writes up to it).
// - writeErrno EROFS: every open for writing, rename into, write and fsync under the folder fails.
// - readErrno (EIO): reads fail once `readAfter` bytes in all have been read under the folder; after
//   `readFailures` failed reads the fault clears (a transient error); -1 keeps it.
struct Fault {
    std::string under;
    int writeErrno = 0;
    uint64_t writeAfter = 0;
    int readErrno = 0;
    uint64_t readAfter = 0;
    int readFailures = -1;
};

void SetFault(const Fault& fault);
void ClearFault();

// Sets a fault for its lifetime.
class ScopedFault {
public:
    explicit ScopedFault(const Fault& fault) { SetFault(fault); }
    ~ScopedFault() { ClearFault(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

} // namespace engine::fileio
