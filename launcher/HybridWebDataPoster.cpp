#include "launcher/HybridWebDataPoster.h"

namespace ZorvaHybrid {

HybridWebDataPoster::HybridWebDataPoster(std::string url, std::optional<engine::WebForm> data, int32_t retryCount,
                                         float timeout, bool checkInput, std::optional<uint64_t> maxAnswerBytes)
    : HybridDataOperator(retryCount, timeout, checkInput),
      url_(std::move(url)),
      data_(std::move(data)),
      maxAnswerBytes_(maxAnswerBytes) {}

void HybridWebDataPoster::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(url_.empty(), "Post data failed url is null or empty");
    CheckFail(!data_, "Post data failed data is null");
}

engine::WebRequest HybridWebDataPoster::MakeRequest() const {
    // Absent data posts an empty form, so an empty optional is never dereferenced.
    engine::WebRequest request = engine::WebRequest::Post(url_, data_ ? *data_ : engine::WebForm{});
    // Adding a half before the cast rounds: 2.5 gives 3 and 2.4 gives 2.
    request.SetTimeout(static_cast<int>(Timeout() + 0.5f));
    if (maxAnswerBytes_) request.SetMaxBodyBytes(*maxAnswerBytes_);
    return request;
}

engine::Routine HybridWebDataPoster::OperationAction() {
    std::optional<engine::WebRequest> request(MakeRequest());
    request->Send();
    co_await UntilDoneOrDeadline([&request] { return request->IsDone(); });
    if (request->Result() == engine::WebRequestResult::Success) Succeed();
    resultCode_ = request->IsDone() ? request->Result() : engine::WebRequestResult::ConnectionError;
    SafeDispose(request, [&request] { request->Abort(); });
}

} // namespace ZorvaHybrid
