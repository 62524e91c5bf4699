#include "launcher/HybridDataReader.h"

#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "launcher/ClaimableTask.h"

#include <memory>

namespace ZorvaHybrid {

HybridDataReader::HybridDataReader(std::string pathToFile, std::optional<std::string> dataMD5,
                                   int32_t retryCount, float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput), pathToFile_(std::move(pathToFile)),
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
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(*data_));
            std::optional<std::string> md5;
            co_await HashOf(bytes, &md5);
            matches = md5 == *dataMD5_;
            if (matches) data_ = std::move(*bytes);
        }
        if (matches) Succeed();
    }
    if (!Success()) data_.reset();
}

engine::Routine HybridDataReader::HashOf(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                         std::optional<std::string>* md5) {
    // The package can be large: hashed on the pool, not in this frame.
    const auto work = [bytes = std::move(bytes)] { return MD5Helper::Bytes2MD5(*bytes); };
    auto hash = ClaimableTask<std::string>::Run(work);
    co_await UntilDoneOrDeadline([&hash] { return hash.IsCompleted(); });
    // The deadline bounds the transfer, not the hashing of bytes that arrived. A hash that no pool thread has
    // begun (the pool is held by other work) runs on a thread of its own; one that runs is bounded by the
    // bytes, and finishes.
    if (!hash.IsCompleted() && hash.TakeBack()) {
        try {
            hash = ClaimableTask<std::string>::RunOnOwnThread(work);
        } catch (const std::exception&) {
            co_return; // no thread: no hash, so no match
        }
    }
    co_await engine::WaitUntil([&hash] { return hash.IsCompleted(); });
    *md5 = hash.TakeResult();
}

} // namespace ZorvaHybrid
