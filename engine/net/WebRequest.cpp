/*
 * Carries a GET, a form POST or a local file read from the owner's thread to the network loop and
 * back. The setters only fill State; Send turns them into transfer options and starts it, once.
 * The loop thread then appends the body and, at the end, writes result, error and data before
 * setting done. The accessors check done first and return neutral values until it is set, so the
 * owner can poll without a lock. Only the byte counter is readable while the transfer runs.
 */
#include "engine/net/WebRequest.h"

#include "engine/core/Errors.h"
#include "engine/net/CurlLoop.h"

namespace engine {

struct WebRequest::State final : netdetail::Transfer {
    std::string method;
    std::string url;
    // libcurl does not copy a body given through CURLOPT_POSTFIELDS, so the string lives here and
    // must stay unchanged until the transfer ends.
    std::string postBody;
    int timeout = 0;
    std::optional<uint64_t> maxBody;
    bool localFiles = false;
    bool sent = false; // owner's thread only

    std::atomic<uint64_t> downloaded{0};
    std::atomic<bool> done{false};
    // Written by the loop thread before `done`.
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    std::vector<uint8_t> data;

    bool OnData(const char* p, size_t n) override {
        data.insert(data.end(), p, p + n);
        // Relaxed order is enough because the counter is only a progress figure; the bytes
        // themselves are published through done. It is not reset on failure, so DownloadedBytes
        // may be above 0 while Data is empty.
        downloaded.fetch_add(n, std::memory_order_relaxed);
        return true;
    }

    void OnDone(CURLcode code, bool aborted) override {
        const int status = StatusCode();
        // Tested first, so an abort is reported as such whatever code or status the transfer ended
        // with.
        if (aborted) {
            result = WebRequestResult::ConnectionError;
            error = "Request aborted";
        } else if (code == CURLE_OK && status >= 400) {
            // Needs a complete transfer: a 404 whose body breaks off midway falls through to the
            // branches for failed codes.
            result = WebRequestResult::ProtocolError;
            error = "HTTP/1.1 " + std::to_string(status) + (Reason().empty() ? "" : " " + Reason());
        } else if (code == CURLE_OK) {
            result = WebRequestResult::Success;
        } else if (code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_OUT_OF_MEMORY ||
                   code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED || OverLimit() ||
                   CallbackFailed()) {
            // The bound and the callback flag are asked besides the code, so such a stop counts as
            // a processing error whichever code libcurl gave.
            result = WebRequestResult::DataProcessingError;
            error = netdetail::DescribeFailure(*this, code);
        } else {
            result = WebRequestResult::ConnectionError;
            error = netdetail::DescribeFailure(*this, code);
        }
        if (result != WebRequestResult::Success) {
            data.clear();
            data.shrink_to_fit();
        }
        // Must stay the last write. The release pairs with the acquire in IsDone, so whoever sees
        // true also sees the finished result, error and data.
        done.store(true, std::memory_order_release);
    }

    void OnDoneFailed() noexcept override {
        result = WebRequestResult::DataProcessingError;
        // Leaves the text empty because building one could allocate again; callers must go by
        // Result, not by a non-empty Error.
        error.clear();
        std::vector<uint8_t>().swap(data);
        done.store(true, std::memory_order_release);
    }
};

namespace {
// Data and Error return references, so they need lasting empty objects to refer to while the
// request is unfinished.
const std::vector<uint8_t> kNoData;
const std::string kNoText;
} // namespace

WebRequest::WebRequest(std::string method, std::string url) : state_(std::make_shared<State>()) {
    state_->method = std::move(method);
    state_->url = std::move(url);
}

WebRequest WebRequest::Get(std::string url) {
    return WebRequest("GET", std::move(url));
}

WebRequest WebRequest::Post(std::string url, const WebForm& form) {
    WebRequest r("POST", std::move(url));
    // Encoded now, so later changes to the form do not reach the request.
    r.state_->postBody = form.Encode();
    return r;
}

WebRequest::WebRequest(WebRequest&&) noexcept = default;

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        // The old transfer is stopped before its state is let go. The moved-from request is left
        // with a null state, which is why Abort and IsDone test for one.
        Abort();
        state_ = std::move(other.state_);
    }
    return *this;
}

WebRequest::~WebRequest() {
    Abort();
}

int WebRequest::Timeout() const {
    return state_->timeout;
}
void WebRequest::SetTimeout(int seconds) {
    // Negative values become 0, which means no limit: -5 is stored as 0.
    state_->timeout = seconds < 0 ? 0 : seconds;
}
void WebRequest::SetMaxBodyBytes(uint64_t bytes) {
    state_->maxBody = bytes;
}
void WebRequest::AllowLocalFiles() {
    state_->localFiles = true;
}

void WebRequest::Send() {
    State& s = *state_;
    if (s.sent) throw InvalidOperationException("WebRequest has already been sent");
    // From here on a second Send raises, and Abort passes its call on to the loop.
    s.sent = true;
    // Not limited: these requests do not wait for the per-server connection slots that WebClient
    // uses.
    s.SetUrl(s.url, /*limited=*/false);
    if (s.localFiles) s.AllowLocalFiles();
    s.SetTimeoutSeconds(s.timeout);
    if (s.maxBody) s.SetMaxBodyBytes(*s.maxBody);
    if (s.method == "POST") {
        curl_easy_setopt(s.Easy(), CURLOPT_POST, 1L);
        curl_easy_setopt(s.Easy(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.postBody.size()));
        curl_easy_setopt(s.Easy(), CURLOPT_POSTFIELDS, s.postBody.c_str());
        s.AddHeader("Content-Type", "application/x-www-form-urlencoded");
        // Otherwise libcurl waits up to a second for a "100 Continue" before larger bodies.
        s.SuppressHeader("Expect");
    }
    // Options have to be set before this call, as the loop thread drives the transfer from here
    // on.
    netdetail::CurlLoop::Instance().Start(state_);
}

bool WebRequest::IsDone() const {
    return state_ && state_->done.load(std::memory_order_acquire);
}

WebRequestResult WebRequest::Result() const {
    // The stored result is read only after done is seen; reading it earlier would race with the
    // loop thread.
    return IsDone() ? state_->result : WebRequestResult::InProgress;
}

const std::string& WebRequest::Error() const {
    return IsDone() ? state_->error : kNoText;
}

uint64_t WebRequest::DownloadedBytes() const {
    return state_ ? state_->downloaded.load(std::memory_order_relaxed) : 0;
}

const std::vector<uint8_t>& WebRequest::Data() const {
    return IsDone() ? state_->data : kNoData;
}

std::vector<uint8_t> WebRequest::TakeData() {
    if (!IsDone()) return {};
    // Leaves the stored vector empty, so a second call returns nothing, as does Text.
    return std::move(state_->data);
}

std::string WebRequest::Text() const {
    const auto& d = Data();
    return std::string(d.begin(), d.end());
}

void WebRequest::Abort() {
    // Returning only asks the loop to stop. Result stays InProgress until the loop has run the end
    // callback.
    if (!state_ || !state_->sent || IsDone()) return;
    netdetail::CurlLoop::Instance().Abort(state_);
}

} // namespace engine
