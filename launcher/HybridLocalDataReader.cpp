#include "launcher/HybridLocalDataReader.h"

#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "launcher/ClaimableTask.h"
#include "launcher/SimpleLog.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ZorvaHybrid {

namespace {
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    const auto r = engine::fileio::ReadAll(path.c_str(), bytes);
    if (r.openError == ENOENT) throw engine::FileNotFoundException("Could not open file '" + path + "'");
    if (r.openError != 0)
        throw engine::IOException("Could not open file '" + path + "': " + std::strerror(r.openError));
    if (r.readError != 0)
        throw engine::IOException("Could not read file '" + path + "': " + std::strerror(r.readError));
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
