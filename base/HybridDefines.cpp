#include "base/HybridDefines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace ZorvaHybrid {

bool HybridDefines::IsFileOccupied(const std::string& filePath) {
    std::error_code ec;
    if (!std::filesystem::exists(filePath, ec)) return false;
    // Without blocking: not on a FIFO with no writer, nor on a file that someone else holds a lease on.
    int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    bool occupied = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        occupied = true; // a folder is not a file to open
    } else if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK); // no other descriptor has the file open
    } else if (errno == EAGAIN) {
        occupied = true; // another descriptor, of this process or another, has it open
    } else {
        // No lease for us (EACCES: we neither own the file nor have CAP_LEASE; EINVAL: not a regular file,
        // or a file system without leases): only an exclusive lock held elsewhere shows.
        occupied = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    }
    ::close(fd); // closing also drops a lock taken above
    return occupied;
}

} // namespace ZorvaHybrid
