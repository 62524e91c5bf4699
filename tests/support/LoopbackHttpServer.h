// A cpp-httplib server on a free loopback port, running in a background thread for one test.
//
//   LoopbackHttpServer server([](httplib::Server& s) {
//       s.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
//   });
//   std::string url = server.BaseUrl() + "/hello";   // "http://127.0.0.1:<port>/hello"
//
// The routes are installed before the server listens; the constructor returns once the server runs.
// The destructor stops the server and waits for its thread (handlers still running finish first, so a
// handler that waits must also be released by the test).
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes) {
        // One request per connection: an idle kept-alive connection would hold a server thread and make
        // the destructor wait for its time-out.
        server_.set_keep_alive_max_count(1);
        if (routes) routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("LoopbackHttpServer: cannot bind a loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is ignored until the listen loop runs, so wait for it before anyone can stop us.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttpServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    using BodyHandler =
        std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
    // A POST route whose handler gets the whole body, however long. A plain route never sees a form body
    // (application/x-www-form-urlencoded) over 8 KiB: the library answers it 413 itself, whatever its
    // payload limit, while a route that reads its own content is handed every body.
    static void PostWithBody(httplib::Server& s, const std::string& pattern, BodyHandler handler) {
        s.Post(pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                       const httplib::ContentReader& read) {
            std::string body;
            read([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            handler(req, body, res);
        });
    }

    // The fields of an application/x-www-form-urlencoded body in the order in which they came (httplib's
    // `params` are sorted by name).
    static std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
        std::vector<std::pair<std::string, std::string>> fields;
        for (size_t at = 0; at <= body.size();) {
            size_t end = body.find('&', at);
            if (end == std::string::npos) end = body.size();
            const std::string pair = body.substr(at, end - at);
            if (!pair.empty()) {
                const size_t eq = pair.find('=');
                fields.emplace_back(httplib::detail::decode_url(pair.substr(0, eq), true),
                                    eq == std::string::npos ? std::string()
                                                            : httplib::detail::decode_url(pair.substr(eq + 1), true));
            }
            at = end + 1;
        }
        return fields;
    }

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    httplib::Server& Server() { return server_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};
