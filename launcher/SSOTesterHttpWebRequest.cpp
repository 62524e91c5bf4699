/*
 * Sends one POST to an SSO address and turns the reply into a pass or fail. DoStartTest sends the
 * request; a completion in OnResponse or the stop in DoStopTest then ends the run, whichever comes
 * first, and OnFinish parses the reply text into the object that Passed and ResultObject read. The
 * pending request and the run number are shared between threads and are touched under Lock().
 */
#include "launcher/SSOTesterHttpWebRequest.h"

#include "base/RuntimeData.h"
#include "engine/net/HttpRequest.h"
#include "base/TextEncoding.h"

#include <mutex>

namespace ZorvaHybrid {

SSOTesterHttpWebRequest::SSOTesterHttpWebRequest() {
    static std::once_flag once;
    std::call_once(once, [] { RaiseConnectionLimit(static_cast<int>(RuntimeData::ServerSSOUrls().size())); });
}

void SSOTesterHttpWebRequest::RaiseConnectionLimit(int urlCount) {
    // The limit is only ever raised: with 4 URLs a limit of 2 becomes 4, while a limit of 10
    // stays.
    if (engine::HttpRequest::DefaultConnectionLimit() < urlCount) engine::HttpRequest::SetDefaultConnectionLimit(urlCount);
}

bool SSOTesterHttpWebRequest::Passed() const {
    if (!SSOTesterBase::Passed()) return false;
    std::lock_guard lock(Lock());
    // OnResponse records Success for a reply without an error, whatever its body says, so the
    // verdict also needs a parsed object with `succ` set.
    return resultObject_ && resultObject_->succ;
}

std::optional<SSOTester::RespondObject> SSOTesterHttpWebRequest::ResultObject() const {
    std::lock_guard lock(Lock());
    return resultObject_;
}

void SSOTesterHttpWebRequest::DoStartTest() {
    auto request = std::make_shared<engine::HttpRequest>("POST", *Url());
    request->AddHeader("Content-Type", "text/html;charset=UTF-8");
    request->AddHeader("Accept", "*/*");
    request->SetMaxBodyBytes(_MAX_REPLY_BYTES);
    uint64_t run;
    {
        std::lock_guard lock(Lock());
        // Stored before Start, because the completion may run on another thread at once and
        // OnResponse drops one that finds no request.
        _request = request;
        run = ++run_;
    }
    try {
        // The captured `self` keeps the tester alive for as long as the callback exists.
        request->Start([self = shared_from_this(), run](engine::HttpResponse r) { self->OnResponse(run, r); });
    } catch (...) {
        FinishTest(TestStatus::Error, "Exception: " + ssodetail::Describe(std::current_exception()), std::nullopt);
        std::lock_guard lock(Lock());
        _request.reset();
    }
}

void SSOTesterHttpWebRequest::OnResponse(uint64_t run, const engine::HttpResponse& response) {
    std::shared_ptr<engine::HttpRequest> done;
    {
        std::lock_guard lock(Lock());
        // The completion of an earlier run's aborted request, arriving after the tester was started again,
        // is not this run's outcome.
        if (run != run_ || Finished() || !_request) return;
        if (response.Error) FinishTest(TestStatus::Error, "Exception: " + *response.Error, std::nullopt);
        else FinishTest(TestStatus::Success, std::nullopt, TextEncoding::DecodeFileText(response.Body));
        done = std::move(_request);
    }
    // `done` ends here, outside the lock.
}

void SSOTesterHttpWebRequest::DoStopTest() {
    std::shared_ptr<engine::HttpRequest> request;
    {
        std::lock_guard lock(Lock());
        // An outcome that is already recorded stands; the timeout fills in only when there is
        // none.
        if (!Finished()) FinishTest(TestStatus::Timeout, "Time out", std::nullopt);
        request = std::move(_request);
    }
    // A completion after the abort finds the tester finished.
    if (request) request->Abort();
}

void SSOTesterHttpWebRequest::OnReset() {
    std::lock_guard lock(Lock());
    resultObject_.reset();
}

void SSOTesterHttpWebRequest::OnFinish() {
    auto result = Result();
    // Error and Timeout carry no result text, so nothing is parsed for them and the object stays
    // empty after a reset.
    if (result && !result->empty()) resultObject_ = SSOTester::RespondObject::FromJson(*result);
}

} // namespace ZorvaHybrid
