// A cpp-httplib HTTPS server on a free loopback port, running in a background thread for one test.
//
//   LoopbackTlsServer server(certPath, keyPath, [](httplib::Server& s) { s.Get("/x", ...); });
//   std::string url = server.BaseUrl() + "/x";   // "https://127.0.0.1:<port>/x"
//
// The certificate must name the address 127.0.0.1; a client trusts it only when told to (the network
// tests point SSL_CERT_FILE at it). Otherwise as LoopbackHttpServer: the routes are installed before the
// server listens, the constructor returns once it runs, the destructor stops it and waits for its thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

class LoopbackTlsServer {
public:
    LoopbackTlsServer(const std::string& certPath, const std::string& keyPath,
                      const std::function<void(httplib::Server&)>& routes)
        : server_(certPath.c_str(), keyPath.c_str()) {
        if (!server_.is_valid()) throw std::runtime_error("LoopbackTlsServer: cannot load " + certPath);
        // One request per connection, so the destructor never waits for an idle connection's time-out.
        server_.set_keep_alive_max_count(1);
        if (routes) routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("LoopbackTlsServer: cannot bind a loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackTlsServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    // "https://127.0.0.1:<port>", without a trailing "/".
    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};
