#include "launcher/HybridDataReader.h"

#include "base/MD5Helper.h"
#include "engine/tasks/Task.h"

#include <memory>

namespace ZorvaHybrid {

HybridDataReader::HybridDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                                   float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      pathToFile_(std::move(pathToFile)),
      dataMD5_(std::move(dataMD5)) {}

void HybridDataReader::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(pathToFile_.empty(), "Read data failed path to file is null or empty");
}

engine::Routine HybridDataReader::OperationAction() {
    co_await DoLoadFile();
    if (!Finish() && data_) {
        bool matches = true;
        if (dataMD5_ && !dataMD5_->empty()) {
            // The package can be large: hash it on the pool, not in this frame.
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(*data_));
            auto hash = engine::Task<std::string>::Run([bytes] { return MD5Helper::Bytes2MD5(*bytes); });
            // Ends at the attempt's deadline too: a pool held by other work never holds the step for good.
            co_await engine::WaitUntil([this, &hash] { return hash.IsCompleted() || Now() > Deadline(); });
            // Not done by then: the task keeps the bytes it still reads, and this attempt fails.
            matches = hash.IsCompletedSuccessfully() && *hash.Result() == *dataMD5_;
            if (matches) data_ = std::move(*bytes);
        }
        if (matches) Succeed();
    }
    if (!Success()) data_.reset();
}

} // namespace ZorvaHybrid
