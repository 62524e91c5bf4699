#include "engine/net/HttpRequest.h"

#include "engine/core/Errors.h"
#include "engine/net/CurlLoop.h"

namespace engine {

namespace {
constexpr long kDefaultTimeoutSeconds = 100;
} // namespace

struct HttpRequest::State final : netdetail::Transfer {
    Completion completion;
    HttpResponse response; // loop thread until handed to the completion

    bool OnData(const char* p, size_t n) override {
        response.Body.insert(response.Body.end(), p, p + n);
        return true;
    }

    void OnDone(CURLcode code, bool aborted) override {
        response.StatusCode = StatusCode();
        response.Headers = Headers();
        if (aborted) {
            response.Aborted = true;
            response.Error = "The request was aborted";
        } else if (code != CURLE_OK) {
            response.Error = netdetail::DescribeFailure(*this, code);
        } else if (response.StatusCode >= 400) {
            response.Error = "The remote server returned an error: (" + std::to_string(response.StatusCode) +
                             ")" + (Reason().empty() ? "" : " " + Reason()) + ".";
        }
        if (aborted || code != CURLE_OK) std::vector<uint8_t>().swap(response.Body);
        netdetail::RunOnPool([cb = std::move(completion), r = std::move(response)]() mutable {
            if (cb) cb(std::move(r));
        });
    }

    // Out of memory at the end: the completion cannot be handed over, and the caller's own time limit
    // (the probe's stop timer) ends its wait.
    void OnDoneFailed() noexcept override { std::vector<uint8_t>().swap(response.Body); }
};

HttpRequest::HttpRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

HttpRequest::~HttpRequest() {
    Abort();
}

void HttpRequest::AddHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::SetMaxBodyBytes(uint64_t bytes) {
    maxBody_ = bytes;
}

void HttpRequest::Start(Completion onComplete) {
    if (state_) throw InvalidOperationException("HttpRequest has already been started");
    auto s = std::make_shared<State>();
    s->completion = std::move(onComplete);
    s->SetUrl(url_, /*limited=*/true);
    s->SetTimeoutSeconds(kDefaultTimeoutSeconds);
    if (maxBody_) s->SetMaxBodyBytes(*maxBody_);
    CURL* e = s->Easy();
    if (method_ == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method_ == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // An empty body goes with every other method; libcurl then sends "Content-Length: 0".
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
        if (method_ != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
        s->SuppressHeader("Expect");
    }
    for (const auto& [name, value] : headers_)
        s->AddHeader(name, value);
    state_ = s;
    netdetail::CurlLoop::Instance().Start(std::move(s));
}

void HttpRequest::Abort() {
    if (state_) netdetail::CurlLoop::Instance().Abort(state_);
}

int HttpRequest::DefaultConnectionLimit() {
    return netdetail::CurlLoop::HostLimit();
}

void HttpRequest::SetDefaultConnectionLimit(int limit) {
    if (limit < 1) throw ArgumentOutOfRangeException("value");
    netdetail::CurlLoop::SetHostLimit(limit);
}

} // namespace engine
