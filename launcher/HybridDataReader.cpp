#include "launcher/HybridDataReader.h"

#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "launcher/ClaimableTask.h"

#include <algorithm>
#include <memory>

namespace ZorvaHybrid {

namespace {
// The MD5 text of `bytes` made here, one piece a frame, so that no frame waits on the whole package;
// none when MD5 fails.
engine::Routine HashPieceByPiece(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                 std::optional<std::string>* md5) {
    constexpr size_t kPiece = size_t{2} << 20;
    std::optional<MD5Helper::Digest> digest;
    try {
        digest.emplace();
        for (size_t at = 0; at < bytes->size(); at += kPiece) {
            if (at > 0) co_await engine::NextFrame();
            digest->Update({bytes->data() + at, std::min(bytes->size() - at, kPiece)});
        }
        *md5 = digest->Finish();
    } catch (const engine::CryptographicException&) {
        // no hash, so no match
    }
}
} // namespace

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
    auto hash = ClaimableTask<std::string>::Run([bytes] { return MD5Helper::Bytes2MD5(*bytes); });
    co_await UntilDoneOrDeadline([&hash] { return hash.IsCompleted(); });
    if (!hash.IsCompleted()) {
        // The deadline bounds the transfer, not the hashing of bytes that arrived. A hash that no pool
        // thread has begun (the pool is held by other work) is made here; one that runs is bounded by the
        // bytes, and finishes.
        if (hash.TakeBack()) {
            co_await HashPieceByPiece(std::move(bytes), md5);
            co_return;
        }
        co_await engine::WaitUntil([&hash] { return hash.IsCompleted(); });
    }
    *md5 = hash.TakeResult();
}

} // namespace ZorvaHybrid
