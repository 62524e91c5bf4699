#include "base/HybridDefines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace ZorvaHybrid {

bool HybridDefines::IsFileOccupied(const std::string& filePath) {
    std::error_code ec;
    if (!std::filesystem::exists(filePath, ec)) return false;
    int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    bool occupied = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // closing also drops the lock
    return occupied;
}

} // namespace ZorvaHybrid
