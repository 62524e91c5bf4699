#include "launcher/HybridWebDataReaderLimitSpeed.h"

namespace ZorvaHybrid {

HybridWebDataReaderLimitSpeed::HybridWebDataReaderLimitSpeed(std::string pathToFile,
                                                             std::optional<std::string> dataMD5,
                                                             int32_t retryCount, float timeout, bool checkInput,
                                                             int32_t maxBytesPerSecond)
    : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput),
      maxBytesPerSecond_(maxBytesPerSecond),
      exceedBytesToSecond_(0.2f / static_cast<float>(maxBytesPerSecond)) {}

engine::Routine HybridWebDataReaderLimitSpeed::DoLoadFile() {
    std::optional<engine::WebRequest> request(engine::WebRequest::Get(PathToFile()));
    lastDownloadedBytes_ = 0;
    request->Send();
    while (!request->IsDone() && !PastDeadline()) {
        co_await _WAIT_DELTA;
        const uint64_t downloaded = request->DownloadedBytes();
        const double rate = static_cast<double>(downloaded - lastDownloadedBytes_) * 5;
        lastDownloadedBytes_ = downloaded;
        if (rate > maxBytesPerSecond_) {
            // The extra pause, too, ends at Deadline: a fast answer must not hold the attempt past it.
            const double resume = Now() + (rate - maxBytesPerSecond_) * exceedBytesToSecond_;
            co_await UntilDoneOrDeadline([resume] { return Now() >= resume; });
        }
    }
    if (request->Result() == engine::WebRequestResult::Success) SetData(request->TakeData());
    SafeDispose(request, [&request] { request->Abort(); });
}

} // namespace ZorvaHybrid
