// The engine's web request: a GET or a form POST (or a local file read) polled once per frame.
//
//   engine::WebRequest req = engine::WebRequest::Get(url);
//   req.SetTimeout(30);
//   req.Send();
//   co_await req;                       // a routine waits until IsDone()
//   if (req.Result() == engine::WebRequestResult::Success) use(req.Data());
//
// Nothing blocks: the transfer runs on the process's one network thread, and the state read here is
// published by it (release/acquire). Only http and https URLs are fetched, unless AllowLocalFiles() makes
// the request a reader of the engine's own files: then a URL without "://" is a local path, read like a
// file:// URL. HTTPS certificates are always verified. At most 5 redirects are followed (http and https
// only; from https to https only).
#pragma once

#include "engine/net/WebForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class WebRequestResult : int {
    InProgress = 0,
    Success = 1,
    // No answer: the name did not resolve, the connection was refused or broke, the time limit passed, TLS
    // failed, a local file is missing or unreadable, the request was aborted.
    ConnectionError = 2,
    // The server answered with an HTTP status of 400 or more: no data is delivered, Error() names it.
    ProtocolError = 3,
    // The answer could not be taken in (a bad content encoding, longer than its bound, out of memory).
    DataProcessingError = 4,
};

class WebRequest {
public:
    static WebRequest Get(std::string url);
    // Posts the form's encoded fields with Content-Type "application/x-www-form-urlencoded".
    static WebRequest Post(std::string url, const WebForm& form);

    WebRequest(WebRequest&&) noexcept;
    WebRequest& operator=(WebRequest&&) noexcept;
    // Aborts a request still in progress.
    ~WebRequest();

    // Whole seconds for the whole request, 0 (the default) for none. Set it before Send.
    int Timeout() const;
    void SetTimeout(int seconds);

    // The most body bytes the answer may have (no bound unless set). A longer answer is stopped as soon
    // as it passes the bound, or at once when it announces a longer body, and the request ends with
    // DataProcessingError: nothing of its body is kept. Set it before Send.
    void SetMaxBodyBytes(uint64_t bytes);

    // Lets a local path or a file:// URL be read (the application's packaged files). Without it such a URL,
    // like any scheme but http and https, ends the request at once as ConnectionError ("Unsupported
    // protocol"): a URL taken from a server's answer never reads a local file. Set it before Send.
    void AllowLocalFiles();

    // Starts the request; at most once (a second call raises InvalidOperationException).
    void Send();
    // Any thread. True once Send's request has ended in any way; false before Send.
    bool IsDone() const;
    WebRequestResult Result() const;
    // What went wrong, empty on success and while in progress.
    const std::string& Error() const;
    // Body bytes received so far; readable from any thread while the request runs.
    uint64_t DownloadedBytes() const;
    // The body after a success; empty while in progress and after any failure.
    const std::vector<uint8_t>& Data() const;
    // Moves the body out (a package-sized body is not copied on the main thread); Data() is empty after.
    std::vector<uint8_t> TakeData();
    // Data() as UTF-8 text.
    std::string Text() const;

    // Stops a request in progress: it ends soon after with ConnectionError "Request aborted". Does nothing
    // before Send or once done.
    void Abort();

    struct State;

private:
    WebRequest(std::string method, std::string url);
    std::shared_ptr<State> state_;
};

} // namespace engine
