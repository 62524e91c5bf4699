#include "launcher/HybridWebDataReader.h"

namespace ZorvaHybrid {

HybridWebDataReader::HybridWebDataReader(std::string pathToFile, std::optional<std::string> dataMD5,
                                         int32_t retryCount, float timeout, bool checkInput,
                                         std::optional<uint64_t> maxBytes)
    : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput),
      maxBytes_(maxBytes) {}

engine::WebRequest HybridWebDataReader::MakeRequest() const {
    engine::WebRequest request = engine::WebRequest::Get(PathToFile());
    request.SetTimeout(static_cast<int>(Timeout() + 0.5f));
    if (maxBytes_) request.SetMaxBodyBytes(*maxBytes_);
    if (localFiles_) request.AllowLocalFiles();
    return request;
}

engine::Routine HybridWebDataReader::DoLoadFile() {
    std::optional<engine::WebRequest> request(MakeRequest());
    request->Send();
    co_await UntilDoneOrDeadline([&request] { return request->IsDone(); });
    if (request->Result() == engine::WebRequestResult::Success) SetData(request->TakeData());
    SafeDispose(request, [&request] { request->Abort(); });
}

} // namespace ZorvaHybrid
