// Posts a web form with an engine POST per attempt; succeeds when the engine reports success.
//
// ResultCode keeps the result of the last request (0 until an attempt has ended), also after a failed
// operation: the error reports read it to choose their next server. The attempt waits for the request,
// whose time limit is Timeout rounded to whole seconds, halves up, and at most until Deadline: a request
// still running then is aborted and counts as a connection error, as one cut by its own time limit does.
// Only http and https URLs are posted to.
#pragma once

#include "engine/net/WebForm.h"
#include "engine/net/WebRequest.h"
#include "launcher/HybridDataOperator.h"

#include <optional>
#include <string>

namespace ZorvaHybrid {

class HybridWebDataPoster : public HybridDataOperator {
public:
    // With maxAnswerBytes, an answer longer than it ends the attempt as a data-processing error.
    HybridWebDataPoster(std::string url, std::optional<engine::WebForm> data, int32_t retryCount, float timeout,
                        bool checkInput, std::optional<uint64_t> maxAnswerBytes = std::nullopt);

    const std::string& Url() const { return url_; }
    const std::optional<engine::WebForm>& Data() const { return data_; }
    engine::WebRequestResult ResultCode() const { return resultCode_; }
    std::string LogTag() const override { return "HybridWebDataPoster"; }

protected:
    engine::Routine OperationAction() override;
    void DoCheckInput() override;
    // The unsent request of one attempt, with its time limit set.
    engine::WebRequest MakeRequest() const;

private:
    std::string url_;
    std::optional<engine::WebForm> data_;
    std::optional<uint64_t> maxAnswerBytes_;
    engine::WebRequestResult resultCode_ = engine::WebRequestResult::InProgress;
};

} // namespace ZorvaHybrid
