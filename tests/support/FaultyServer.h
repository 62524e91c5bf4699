// A loopback SSO and CDN server for the launcher's fault tests: the probe ("ssoGetIP"), the exchange
// ("ssoGetServerList"), the error reports ("ssoCBundleError") and the files of a CDN folder made by
// hybrid-pack, with faults that a test switches on for a number of requests or until it clears them.
//
//   FaultyServer server(cdnFolder);
//   server.Cdn(FaultyServer::Fault::Status500, "/m", 12);   // the next 12 manifest reads answer 500
//   server.Sso(FaultyServer::SsoFault::SuccFalse, 3);        // the next 3 exchange replies refuse
//   std::string base = server.BaseUrl();                    // "http://127.0.0.1:<port>/"
//
// A file fault matches a request whose path ends with its suffix; every matching fault with requests
// left applies, and a count of -1 lasts until Clear. Handlers run on the server's threads; every accessor
// takes the one lock. A slow answer waits on a condition that Clear and the destructor cut short.
#pragma once

#include "support/LoopbackHttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class FaultyServer {
public:
    enum class Fault {
        Status500, // answers HTTP 500
        Truncate,  // serves the first half of the file
        FlipByte,  // serves the file with its middle byte flipped, so its MD5 differs
        Slow,      // answers after `slowSeconds` of real time
    };
    enum class SsoFault {
        SuccFalse, // the exchange reply has "succ" false
        NoCdnList, // the exchange reply has an empty "bd_url_list"
    };

    explicit FaultyServer(std::filesystem::path cdnFolder) : cdn_(std::move(cdnFolder)) {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("FaultyServer: cannot listen");
        server_.Post("/ssoGetIP", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"action":0,"succ":true,"err":0,"err_t":0,"ip":"127.0.0.1"})", "application/json");
        });
        server_.Get("/ssoGetServerList", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(ServerListReply(), "application/json");
        });
        // Reports up to the report bound (16 KiB) are longer than the library takes in a plain route.
        LoopbackHttpServer::PostWithBody(
            server_, "/ssoCBundleError",
            [this](const httplib::Request&, const std::string& body, httplib::Response& res) {
                std::string report;
                for (auto& [name, value] : LoopbackHttpServer::FormFields(body))
                    if (name == "e_t") report = std::move(value);
                std::lock_guard lock(mutex_);
                errorReports_.push_back(std::move(report));
                res.set_content("ok", "text/plain");
            });
        server_.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) { ServeFile(req, res); });
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FaultyServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }
    FaultyServer(const FaultyServer&) = delete;
    FaultyServer& operator=(const FaultyServer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // A root on which nothing listens (a port that was free a moment ago).
    static std::string DeadRoot() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    }

    // The reply's CDN list; by default this server alone.
    void SetCdnRoots(std::vector<std::string> roots) {
        std::lock_guard lock(mutex_);
        roots_ = std::move(roots);
    }
    // The auth key and user id that the exchange reply hands out.
    void SetIdentity(std::string authKey, long long uid) {
        std::lock_guard lock(mutex_);
        authKey_ = std::move(authKey);
        uid_ = uid;
    }
    // Fields merged into the exchange reply.
    void SetReplyExtra(nlohmann::json extra) {
        std::lock_guard lock(mutex_);
        extra_ = std::move(extra);
    }

    void Cdn(Fault kind, std::string suffix, int count, double slowSeconds = 0) {
        std::lock_guard lock(mutex_);
        fileFaults_.push_back({kind, std::move(suffix), count, slowSeconds});
    }
    void Sso(SsoFault kind, int count) {
        std::lock_guard lock(mutex_);
        ssoFaults_.push_back({kind, count});
    }
    // Serves these bytes in place of the CDN file at the relative path (as "csharp_res/android/x/m").
    void Replace(const std::string& relativePath, std::string bytes) {
        std::lock_guard lock(mutex_);
        replaced_[relativePath] = std::move(bytes);
    }
    // Every fault and replacement off; slow answers in progress return at once.
    void Clear() {
        {
            std::lock_guard lock(mutex_);
            fileFaults_.clear();
            ssoFaults_.clear();
            replaced_.clear();
            ++generation_;
        }
        wake_.notify_all();
    }

    // "<path> <status>" of every CDN request so far, in arrival order.
    std::vector<std::string> CdnRequests() const {
        std::lock_guard lock(mutex_);
        return cdnRequests_;
    }
    size_t CdnRequestCount(const std::string& suffix) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& r : cdnRequests_) n += r.find(suffix + " ") != std::string::npos;
        return n;
    }
    int ExchangeCount() const {
        std::lock_guard lock(mutex_);
        return exchanges_;
    }
    std::vector<std::string> ErrorReports() const {
        std::lock_guard lock(mutex_);
        return errorReports_;
    }

private:
    struct FileFault {
        Fault kind;
        std::string suffix;
        int remaining;
        double slowSeconds;
    };
    struct SsoRule {
        SsoFault kind;
        int remaining;
    };

    static bool Take(int& remaining) {
        if (remaining == 0) return false;
        if (remaining > 0) --remaining;
        return true;
    }

    std::string ServerListReply() {
        std::lock_guard lock(mutex_);
        ++exchanges_;
        nlohmann::json reply = {{"succ", true}, {"err", 0}, {"err_t", 0}, {"action", 0}, {"au_k", authKey_},
                                {"uid", uid_}, {"s_url", "127.0.0.1:9525"}, {"crn", false}, {"open_log", false}};
        reply["bd_url_list"] = roots_.empty() ? std::vector<std::string>{BaseUrl()} : roots_;
        if (extra_.is_object()) reply.update(extra_);
        for (auto& rule : ssoFaults_) {
            if (!Take(rule.remaining)) continue;
            if (rule.kind == SsoFault::SuccFalse) reply["succ"] = false, reply["err"] = 1;
            else reply["bd_url_list"] = nlohmann::json::array();
        }
        return reply.dump();
    }

    void ServeFile(const httplib::Request& req, httplib::Response& res) {
        const std::string relative = req.matches[1];
        std::unique_lock lock(mutex_);
        auto record = [&](int status) {
            res.status = status;
            cdnRequests_.push_back("/" + relative + " " + std::to_string(status));
        };
        std::optional<std::string> body;
        if (auto it = replaced_.find(relative); it != replaced_.end()) {
            body = it->second;
        } else if (relative.find("..") == std::string::npos) {
            std::ifstream in(cdn_ / relative, std::ios::binary);
            if (in && std::filesystem::is_regular_file(cdn_ / relative))
                body.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (!body) return record(404);

        double slow = 0;
        bool fail = false;
        for (auto& f : fileFaults_) {
            if (!relative.ends_with(f.suffix) || !Take(f.remaining)) continue;
            switch (f.kind) {
            case Fault::Status500: fail = true; break;
            case Fault::Truncate: body->resize(body->size() / 2); break;
            case Fault::FlipByte:
                if (!body->empty()) (*body)[body->size() / 2] ^= 0x5A;
                break;
            case Fault::Slow: slow = std::max(slow, f.slowSeconds); break;
            }
        }
        if (slow > 0) {
            const auto generation = generation_;
            wake_.wait_for(lock, std::chrono::duration<double>(slow),
                           [&] { return stopping_ || generation_ != generation; });
        }
        if (fail) return record(500);
        record(200);
        res.set_content(*body, "application/octet-stream");
    }

    std::filesystem::path cdn_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    unsigned generation_ = 0;
    std::vector<std::string> roots_;
    std::string authKey_ = "faulty-auth-key";
    long long uid_ = 20002;
    nlohmann::json extra_;
    std::vector<FileFault> fileFaults_;
    std::vector<SsoRule> ssoFaults_;
    std::map<std::string, std::string> replaced_;
    std::vector<std::string> cdnRequests_;
    std::vector<std::string> errorReports_;
    int exchanges_ = 0;
};
