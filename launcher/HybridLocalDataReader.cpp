#include "launcher/HybridLocalDataReader.h"

#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "engine/tasks/Task.h"
#include "launcher/SimpleLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZorvaHybrid {

namespace {
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    const int fd = engine::fileio::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw engine::FileNotFoundException("Could not open file '" + path + "'");
        throw engine::IOException("Could not open file '" + path + "': " + std::strerror(errno));
    }
    // The size is a hint: a file may be longer or shorter by the time it is read, and some report none.
    struct stat st {};
    std::vector<uint8_t> bytes(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1
                                                                       : 4096);
    size_t done = 0;
    int err = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = engine::fileio::Read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (err != 0) throw engine::IOException("Could not read file '" + path + "': " + std::strerror(err));
    bytes.resize(done);
    return bytes;
}
} // namespace

HybridLocalDataReader::HybridLocalDataReader(std::string pathToFile, std::optional<std::string> dataMD5,
                                             int32_t retryCount, float timeout, bool checkInput)
    : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput) {}

engine::Routine HybridLocalDataReader::DoLoadFile() {
    auto task = engine::Task<std::vector<uint8_t>>::Run([path = PathToFile()] { return ReadWholeFile(path); },
                                                        /*io=*/true);
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    if (task.IsCompletedSuccessfully()) {
        SetData(std::move(*task.Result()));
    } else if (auto error = task.Exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            cause_ = e.what();
        } catch (...) {
            cause_ = "Could not read file '" + PathToFile() + "'";
        }
        SimpleLog::LogWarning(LogTag() + ": read failed: " + cause_);
    }
    // A read still running past Deadline owns its buffer and is never looked at again.
    SafeDispose(task);
}

} // namespace ZorvaHybrid
