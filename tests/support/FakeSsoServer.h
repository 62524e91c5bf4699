// A loopback SSO server for launcher tests: the probe ("ssoGetIP"), the exchange ("ssoGetServerList") and
// the error reports ("ssoCBundleError"), each with a reply the test sets and a record of what came in.
//
//   FakeSsoServer sso;
//   sso.SetServerListReply(R"({"succ":true,"bd_url_list":["http://cdn/"]})");
//   std::string base = sso.BaseUrl();           // "http://127.0.0.1:<port>/", an SSO base URL
//
// Handlers run on the server's threads; every accessor takes the one lock.
#pragma once

#include "support/LoopbackHttpServer.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class FakeSsoServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // An error report as it came: its form fields in order.
    struct Form {
        std::vector<std::pair<std::string, std::string>> fields;
        // The value of the field; throws std::out_of_range when there is none.
        const std::string& at(const std::string& name) const {
            for (const auto& [n, v] : fields)
                if (n == name) return v;
            throw std::out_of_range("no form field " + name);
        }
        std::vector<std::string> Names() const {
            std::vector<std::string> names;
            for (const auto& f : fields) names.push_back(f.first);
            return names;
        }
    };

    FakeSsoServer()
        : server_([this](httplib::Server& s) {
              s.Post("/ssoGetIP", [this](const httplib::Request&, httplib::Response& res) {
                  Answer(res, Take(probe_, probeCount_));
              });
              s.Get("/ssoGetServerList", [this](const httplib::Request& req, httplib::Response& res) {
                  {
                      std::lock_guard lock(mutex_);
                      queries_.push_back(req.target);
                  }
                  Answer(res, Take(serverList_, serverListCount_));
              });
              // Reports up to the report bound (16 KiB) are longer than the library takes in a plain route.
              LoopbackHttpServer::PostWithBody(
                  s, "/ssoCBundleError",
                  [this](const httplib::Request&, const std::string& body, httplib::Response& res) {
                      {
                          std::lock_guard lock(mutex_);
                          reports_.push_back({LoopbackHttpServer::FormFields(body)});
                      }
                      Answer(res, Take(errorReply_, errorCount_));
                  });
          }) {}

    std::string BaseUrl() const { return server_.BaseUrl() + "/"; }

    void SetProbeReply(std::string body, int status = 200) { Set(probe_, {status, std::move(body), {}}); }
    void SetServerListReply(std::string body, int status = 200) { Set(serverList_, {status, std::move(body), {}}); }
    void SetErrorReply(Reply reply) { Set(errorReply_, std::move(reply)); }
    // Replies for the next requests of an endpoint, one each, before its standing reply.
    void QueueErrorReplies(std::vector<Reply> replies) { Queue(errorReply_, std::move(replies)); }
    void QueueServerListReplies(std::vector<Reply> replies) { Queue(serverList_, std::move(replies)); }

    std::vector<std::string> Queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    // Every error report received (also those answered with a failure), oldest first.
    std::vector<Form> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    int ProbeCount() const {
        std::lock_guard lock(mutex_);
        return probeCount_;
    }

private:
    void Set(Reply& slot, Reply r) {
        std::lock_guard lock(mutex_);
        slot = std::move(r);
    }
    void Queue(const Reply& slot, std::vector<Reply> replies) {
        std::lock_guard lock(mutex_);
        for (auto& r : replies) queued_[&slot].push_back(std::move(r));
    }
    Reply Take(const Reply& slot, int& counter) {
        std::lock_guard lock(mutex_);
        ++counter;
        auto& queue = queued_[&slot];
        if (!queue.empty()) {
            Reply r = std::move(queue.front());
            queue.erase(queue.begin());
            return r;
        }
        return slot;
    }
    static void Answer(httplib::Response& res, const Reply& r) {
        res.status = r.status;
        for (const auto& [k, v] : r.headers) res.set_header(k, v);
        res.body = r.body;
        res.set_header("Content-Type", "application/json");
    }

    mutable std::mutex mutex_;
    Reply probe_{200, R"({"action":0,"succ":true,"err":0,"err_t":0,"ip":"127.0.0.1"})", {}};
    Reply serverList_{200, R"({"succ":false,"err":1})", {}};
    Reply errorReply_{200, "ok", {}};
    std::map<const Reply*, std::vector<Reply>> queued_;
    std::vector<std::string> queries_;
    std::vector<Form> reports_;
    int probeCount_ = 0, serverListCount_ = 0, errorCount_ = 0;
    LoopbackHttpServer server_; // last: it stops before the state above goes
};
