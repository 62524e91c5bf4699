// An asynchronous HTTP request whose completion runs on a pool thread (the SSO probe's client).
//
//   auto req = std::make_shared<engine::HttpRequest>("POST", url);
//   req->AddHeader("Content-Type", "text/html;charset=UTF-8");
//   req->Start([](engine::HttpResponse r) { ... runs on a pool thread ... });
//   req->Abort();   // from any thread; the completion still runs, once, with Aborted set
//
// The completion runs exactly once per Start, on a pool thread, never on the network thread and never
// inside Start. Requests to one server (scheme, host, port) beyond DefaultConnectionLimit() wait for
// an earlier one to end. The request's own time limit is the client default of 100 s. Only http and https
// URLs are fetched (any other completes with an "Unsupported protocol" Error); at most 5 redirects are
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

struct HttpResponse {
    // The HTTP status of the final answer, 0 when none came.
    int StatusCode = 0;
    // The response headers in the order received (of the final answer after redirects).
    std::vector<std::pair<std::string, std::string>> Headers;
    // The body; empty after any failure but an HTTP error status.
    std::vector<uint8_t> Body;
    // None when the server answered with a status below 400. Otherwise a description of the failure: no
    // connection, a name that does not resolve, an HTTP error status ("The remote server returned an
    // error: (404) Not Found."), the time limit, an abort.
    std::optional<std::string> Error;
    // The request was aborted before it ended (Error then says so).
    bool Aborted = false;
};

class HttpRequest {
public:
    using Completion = std::function<void(HttpResponse)>;

    // `method` is sent as given ("GET", "POST", ...); every method but GET and HEAD sends an empty body.
    HttpRequest(std::string method, std::string url);
    // Aborts a request still in progress (its completion still runs).
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Set before Start.
    void AddHeader(std::string name, std::string value);
    // The most body bytes the answer may have (no bound unless set): a longer one is stopped as soon as it
    // passes the bound and completes with an Error and no Body.
    void SetMaxBodyBytes(uint64_t bytes);

    // Sends the request. A malformed URL is reported through the completion like any other failure.
    // Raises InvalidOperationException when called a second time.
    void Start(Completion onComplete);
    // Any thread; nothing once ended or before Start.
    void Abort();

    // Process-wide limit of simultaneous requests of this client and of WebClient per server; 2 at start.
    // A raised limit lets waiting requests start at once. WebRequest is not limited. Values below 1 raise
    // ArgumentOutOfRangeException.
    static int DefaultConnectionLimit();
    static void SetDefaultConnectionLimit(int limit);

    struct State;

private:
    std::string method_;
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<uint64_t> maxBody_;
    std::shared_ptr<State> state_;
};

} // namespace engine
