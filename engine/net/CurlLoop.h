// Internal to engine/net: the one libcurl multi loop thread of the process and the transfers it runs.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::netdetail {

// One easy handle and what the loop reports back. The hooks run on the loop thread and must not block:
// they store results, publish them with release order and hand anything user-supplied to the pool.
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    Transfer();
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Redirects a transfer follows at most (http and https only).
    static constexpr long kMaxRedirects = 5;

    CURL* Easy() const { return easy_; }
    // Sets the URL (a plain path becomes a file:// URL) and, for `limited`, the per-server queue key.
    // Only http and https URLs are fetched unless AllowLocalFiles was called: any other fails at once with
    // CURLE_UNSUPPORTED_PROTOCOL (a file transfer blocks the loop thread for as long as its read blocks).
    // Redirects go to http or https, and from https to https only (CURLE_UNSUPPORTED_PROTOCOL otherwise).
    void SetUrl(const std::string& url, bool limited);
    // Lets the transfer read a file:// URL (or a plain path): the engine's own packaged files.
    void AllowLocalFiles();
    // Adds a "Name: value" request header.
    void AddHeader(const std::string& name, const std::string& value);
    // Keeps libcurl from sending a header it would add itself ("Expect").
    void SuppressHeader(const std::string& name);
    void SetTimeoutSeconds(long seconds);
    // The most body bytes the transfer may receive; past them it stops at once (CURLE_WRITE_ERROR, or
    // CURLE_FILESIZE_EXCEEDED when the answer announces a longer body) and OverLimit() reads true.
    void SetMaxBodyBytes(uint64_t bytes);

    // Body bytes; false stops the transfer with CURLE_WRITE_ERROR. May throw: the transfer then stops
    // the same way and CallbackFailed() reads true.
    virtual bool OnData(const char* data, size_t size) = 0;
    // Once, when the transfer has ended (`aborted`: removed by Abort). May throw; OnDoneFailed follows.
    virtual void OnDone(CURLcode code, bool aborted) = 0;
    // When OnDone threw (out of memory): publishes the end as a failure without allocating.
    virtual void OnDoneFailed() noexcept = 0;

    // Loop thread: the body passed its bound; a callback of the transfer threw.
    bool OverLimit() const { return overLimit_; }
    bool CallbackFailed() const { return callbackFailed_; }
    std::optional<uint64_t> MaxBodyBytes() const { return maxBody_; }

    const std::string& HostKey() const { return hostKey_; }
    // The HTTP status of the latest status line, 0 before one; any thread.
    int StatusCode() const { return status_.load(std::memory_order_acquire); }
    // Loop thread: the headers and reason phrase of the latest answer.
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    // The value of the latest answer's header `name` (any case), empty when it has none.
    std::string Header(std::string_view name) const;
    // Loop thread: the transfer stopped at a redirect from an https URL to an http one; its Location.
    const std::optional<std::string>& RefusedDowngrade() const { return refusedDowngrade_; }
    const std::string& Reason() const { return reason_; }
    const char* CurlError() const { return errorBuffer_; }
    // The local path of a file URL, empty for other URLs.
    const std::string& LocalPath() const { return localPath_; }

private:
    friend class CurlLoop;
    static size_t WriteThunk(char* data, size_t size, size_t count, void* self);
    static size_t HeaderThunk(char* data, size_t size, size_t count, void* self);
    void OnHeaderLine(std::string_view line);

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::string hostKey_;
    std::string localPath_;
    std::atomic<int> status_{0};
    std::string reason_;
    std::vector<std::pair<std::string, std::string>> headers_;
    // Loop thread only.
    std::optional<uint64_t> maxBody_;
    uint64_t received_ = 0;
    size_t headerBytes_ = 0;
    std::optional<std::string> refusedDowngrade_;
    bool overLimit_ = false;
    bool callbackFailed_ = false;
    bool ended_ = false;
};

class CurlLoop {
public:
    // Starts the loop thread on first use. Lives until the process ends.
    static CurlLoop& Instance();
    void Start(std::shared_ptr<Transfer> t);
    // Ends a transfer that has not ended yet with OnDone(..., aborted = true); any thread.
    void Abort(std::shared_ptr<Transfer> t);

    static int HostLimit();
    static void SetHostLimit(int limit);

    struct Impl;

private:
    CurlLoop();
    Impl* impl_;
};

// Runs `fn` on a pool thread.
void RunOnPool(std::function<void()> fn);

// The text for a failed transfer: what kind of failure, then libcurl's detail.
std::string DescribeFailure(const Transfer& t, CURLcode code);

} // namespace engine::netdetail
