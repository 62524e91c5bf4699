// A web client for one download at a time, into memory or into a file (the timed download's client).
//
// The completion handler runs once per download on a pool thread and is handed the outcome (the body
// moves in; nothing of it stays with the client). The client delivers what the server sent: no decompression
// (ask for gzip with AddHeader("Accept-Encoding", "gzip") and decompress yourself). Destroying the client
// cancels a download in progress; its handler still runs, with Cancelled set. Downloads count against
// HttpRequest::DefaultConnectionLimit() per server; there is no time limit of the client's own. Only http
// and https URLs are fetched (any other fails with "Unsupported protocol"); at most 5 redirects are
// followed, to http and https only, and from https to https only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct WebClientResult {
    // CancelAsync (or the client's destruction) stopped the download; Error is then none.
    bool Cancelled = false;
    // What went wrong: no connection, a name that does not resolve, an HTTP status of 400 or more, a
    // malformed URL, a file that cannot be written. None on success and on cancel.
    std::optional<std::string> Error;
    // The HTTP status of the final answer, 0 when none came.
    int StatusCode = 0;
    std::vector<std::pair<std::string, std::string>> ResponseHeaders;
    // DownloadDataAsync: the body bytes as received, after a success only.
    std::vector<uint8_t> Data;
};

class WebClient {
public:
    using Completion = std::function<void(WebClientResult)>;

    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // A request header for the downloads started after this call.
    void AddHeader(std::string name, std::string value);
    // The most body bytes of the downloads started after this call (no bound unless set): a longer body
    // is stopped as soon as it passes the bound and the download fails; a file it wrote is removed.
    void SetMaxBodyBytes(uint64_t bytes);

    // Downloads `url` into memory. Raises InvalidOperationException while a download is in progress.
    void DownloadDataAsync(const std::string& url, Completion completed);
    // Downloads `url` into the file `path`, created or truncated when the body starts to arrive (at the end
    // for an empty body). On a failure or a cancel a file this download wrote is removed; an answer with an
    // HTTP error status leaves an existing file untouched.
    void DownloadFileAsync(const std::string& url, const std::string& path, Completion completed);
    // Any thread. Stops the download in progress; nothing when none is.
    void CancelAsync();

    // Any thread. A download was started and has not ended yet.
    bool IsBusy() const;

    struct State;

private:
    void Begin(const std::string& url, std::optional<std::string> path, Completion completed);
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<uint64_t> maxBody_;
    std::shared_ptr<State> state_;
};

} // namespace engine
