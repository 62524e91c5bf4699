#include "launcher/HybridLocalDataReader.h"

#include "engine/core/Errors.h"
#include "engine/tasks/Task.h"

#include <fstream>
#include <iterator>

namespace ZorvaHybrid {

namespace {
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw engine::FileNotFoundException("Could not open file '" + path + "'");
    const std::streamoff size = in.tellg();
    if (size < 0) throw engine::IOException("Could not read file '" + path + "'");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw engine::IOException("Could not read file '" + path + "'");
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
    if (task.IsCompletedSuccessfully()) SetData(std::move(*task.Result()));
    // A read still running past Deadline owns its buffer and is never looked at again.
    SafeDispose(task);
}

} // namespace ZorvaHybrid
