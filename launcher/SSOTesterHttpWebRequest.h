// The HTTP probe of one SSO URL: an empty-body POST to the URL + "ssoGetIP"; passes on a reply whose `succ`
// is true. The tester type the launcher uses.
//
// Completions run on pool threads; the run's stop timer aborts a probe that has not answered.
#pragma once

#include "launcher/SSOTester.h"
#include "launcher/SSOTesterBase.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class HttpRequest;
struct HttpResponse;
} // namespace engine

namespace ZorvaHybrid {

class SSOTesterHttpWebRequest : public SSOTesterBase<SSOTesterHttpWebRequest> {
public:
    // Raises the client's per-server connection limit to the settings asset's SSO URL count, once.
    SSOTesterHttpWebRequest();

    bool Passed() const override;
    std::string TesterName() const override { return "HttpWebRequest"; }
    // The parsed reply; none until the outcome is recorded, and when the body was not a reply.
    std::optional<SSOTester::RespondObject> ResultObject() const;

    // Raises the client's default limit of simultaneous connections per server to `urlCount` when it is
    // lower, so that no probe waits for another.
    static void RaiseConnectionLimit(int urlCount);

    // The most bytes of a probe reply; a longer one ends the probe with Error.
    static constexpr uint64_t _MAX_REPLY_BYTES = 64 * 1024;

protected:
    void DoStartTest() override;
    void DoStopTest() override;
    void OnReset() override;
    void OnFinish() override;

private:
    friend class SSOTesterHttpWebRequestTestAccess;
    // `run`: the run whose request completed; only the current run's completion finishes the tester.
    void OnResponse(uint64_t run, const engine::HttpResponse& response);

    std::optional<SSOTester::RespondObject> resultObject_;
    std::shared_ptr<engine::HttpRequest> _request;
    uint64_t run_ = 0; // under Lock(): the number of the run under way
};

} // namespace ZorvaHybrid
