/*
 * Runs one HTTP download at a time on the shared network loop and hands its outcome to a pool
 * thread. Begin builds a fresh State for the download, copies the client's settings into it and
 * passes it to the loop, which calls OnData as bytes arrive and then an end callback. The end
 * callback settles the file and the error, clears busy, and OnDone then queues the completion. The
 * busy flag is what the client and the loop share: Begin refuses to start while it is set, and
 * CancelAsync acts only while it is set.
 */
#include "engine/net/WebClient.h"

#include "engine/core/Errors.h"
#include "engine/net/CurlLoop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace engine {

struct WebClient::State final : netdetail::Transfer {
    std::optional<std::string> path; // file mode
    Completion completion;
    std::FILE* file = nullptr;
    bool created = false; // this download made (or truncated) the file
    std::optional<std::string> writeError;

    // True from construction, so the client reads as busy as soon as Begin stores the state,
    // before the loop has touched it.
    std::atomic<bool> busy{true};
    WebClientResult result; // loop thread until handed to the completion

    ~State() override {
        if (file) std::fclose(file);
    }

    // The file is made when the body starts, so an error answer leaves an existing file alone.
    bool OpenFile() {
        file = std::fopen(path->c_str(), "wb");
        created = file != nullptr;
        if (!file) writeError = "Cannot write file " + *path + ": " + std::strerror(errno);
        return file != nullptr;
    }

    bool OnData(const char* p, size_t n) override {
        // Returning true swallows the bytes and lets the transfer finish normally, so OnDone can
        // still report the status. The file is not opened either: a 404 page leaves an existing
        // file as it was.
        if (StatusCode() >= 400) return true; // an error page is not the download
        if (!path) {
            result.Data.insert(result.Data.end(), p, p + n);
            return true;
        }
        // Returning false makes libcurl stop the transfer with a write error; writeError keeps the
        // real reason for OnDone.
        if (!file && !OpenFile()) return false;
        if (std::fwrite(p, 1, n, file) != n) {
            writeError = "Cannot write file " + *path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    void OnDone(CURLcode code, bool aborted) override {
        result.StatusCode = StatusCode();
        result.ResponseHeaders = Headers();
        if (aborted) {
            result.Cancelled = true;
        } else if (code != CURLE_OK) {
            // A file error explains more than the write error libcurl reports for it, so it takes
            // precedence.
            result.Error = writeError ? *writeError : netdetail::DescribeFailure(*this, code);
        } else if (result.StatusCode >= 400) {
            result.Error = "The remote server returned an error: (" + std::to_string(result.StatusCode) +
                           ")" + (Reason().empty() ? "" : " " + Reason()) + ".";
        }
        if (path) {
            bool ok = !result.Cancelled && !result.Error;
            // OnData is not called for an empty body, so the file is still unopened here. If
            // opening fails, ok turns false and the text waits in writeError until it is copied to
            // Error below.
            if (ok && !file) ok = OpenFile(); // an empty body still makes the file
            // Closing writes out what stdio still buffers, so a full disk may show only here.
            // Testing ok last closes the file after a failure too, while keeping the earlier
            // error.
            if (file && std::fclose(file) != 0 && ok) {
                result.Error = "Cannot write file " + *path + ": " + std::strerror(errno);
                ok = false;
            }
            file = nullptr;
            if (!ok && !result.Error && !result.Cancelled) result.Error = writeError;
            // Only a file this download opened is removed. When fopen failed, created is false and
            // whatever stands at the path stays.
            if (!ok && created) {
                std::error_code ec;
                std::filesystem::remove(*path, ec);
            }
        }
        if (result.Cancelled || result.Error) std::vector<uint8_t>().swap(result.Data);
        // Cleared before the completion is queued, so a handler may start the next download on the
        // same client without Begin raising.
        busy.store(false, std::memory_order_release);
        // The captured pointer keeps this state alive until the handler has run, even if the
        // client is destroyed or has begun another download meanwhile.
        netdetail::RunOnPool([self = std::static_pointer_cast<State>(shared_from_this())] {
            if (self->completion) self->completion(std::move(self->result));
        });
    }

    // Out of memory at the end: the outcome is a failure without a text, and the completion cannot be
    // handed over (the caller's time limit ends its wait).
    void OnDoneFailed() noexcept override {
        result.Cancelled = false;
        // Swapping with an empty vector frees the memory without allocating, which matters because
        // this path runs when memory is short.
        std::vector<uint8_t>().swap(result.Data);
        if (file) std::fclose(file);
        file = nullptr;
        if (path && created) std::remove(path->c_str());
        busy.store(false, std::memory_order_release);
    }
};

WebClient::WebClient() = default;

WebClient::~WebClient() {
    CancelAsync();
}

void WebClient::AddHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

void WebClient::SetMaxBodyBytes(uint64_t bytes) {
    maxBody_ = bytes;
}

void WebClient::DownloadDataAsync(const std::string& url, Completion completed) {
    Begin(url, std::nullopt, std::move(completed));
}

void WebClient::DownloadFileAsync(const std::string& url, const std::string& path, Completion completed) {
    Begin(url, path, std::move(completed));
}

void WebClient::Begin(const std::string& url, std::optional<std::string> path, Completion completed) {
    if (IsBusy()) throw InvalidOperationException("WebClient does not support concurrent downloads");
    auto s = std::make_shared<State>();
    s->path = std::move(path);
    s->completion = std::move(completed);
    s->SetUrl(url, /*limited=*/true);
    curl_easy_setopt(s->Easy(), CURLOPT_HTTPGET, 1L);
    if (maxBody_) s->SetMaxBodyBytes(*maxBody_);
    for (const auto& [name, value] : headers_)
        s->AddHeader(name, value);
    // The client keeps its own reference before the other is moved into the loop; IsBusy and
    // CancelAsync work through it.
    state_ = s;
    netdetail::CurlLoop::Instance().Start(std::move(s));
}

void WebClient::CancelAsync() {
    if (IsBusy()) netdetail::CurlLoop::Instance().Abort(state_);
}

bool WebClient::IsBusy() const {
    return state_ && state_->busy.load(std::memory_order_acquire);
}

} // namespace engine
