#include "launcher/HybridLocalDataReader.h"

#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "launcher/ClaimableTask.h"
#include "launcher/SimpleLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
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
    using Read = ClaimableTask<std::vector<uint8_t>>;
    auto read = [path = PathToFile()] { return ReadWholeFile(path); };
    auto task = Read::Run(read, /*io=*/true);
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    // The file is here: a read under way is bounded by it and finishes; one that no I/O thread has begun
    // (the lane is held by other work) runs beside the pool.
    if (!task.IsCompleted() && task.TakeBack()) {
        try {
            task = Read::RunOnOwnThread(read);
        } catch (const std::system_error& e) {
            cause_ = "Could not read file '" + PathToFile() + "': " + e.what();
            SimpleLog::LogWarning(LogTag() + ": read failed: " + cause_);
            co_return;
        }
    }
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
    if (auto bytes = task.TakeResult()) {
        SetData(std::move(*bytes));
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
}

} // namespace ZorvaHybrid
