#include "launcher/HybridWebDataReader.h"

namespace ZorvaHybrid {

HybridWebDataReader::HybridWebDataReader(std::string pathToFile, std::optional<std::string> dataMD5,
                                         int32_t retryCount, float timeout, bool checkInput)
    : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput) {}

engine::WebRequest HybridWebDataReader::MakeRequest() const {
    engine::WebRequest request = engine::WebRequest::Get(PathToFile());
    request.SetTimeout(static_cast<int>(Timeout() + 0.5f));
    return request;
}

engine::Routine HybridWebDataReader::DoLoadFile() {
    std::optional<engine::WebRequest> request(MakeRequest());
    request->Send();
    co_await *request;
    while (request->Result() == engine::WebRequestResult::InProgress && Now() < Deadline())
        co_await _WAIT_DELTA;
    if (request->Result() == engine::WebRequestResult::Success) SetData(request->TakeData());
    SafeDispose(request, [&request] { request->Abort(); });
}

} // namespace ZorvaHybrid
