// hybrid-devserver: a local SSO and CDN server on 127.0.0.1 for the demo and the integration tests.
//
//   hybrid-devserver --cdn <folder> --port <n> [--uid <n>] [--auth-key <text>] [--probe-fail]
//                    [--reply <file.json>] [--endless <answer>:<count>]... [--endless-cap <MiB>]
//
// Serves the probe "ssoGetIP", the server list "ssoGetServerList" (whose CDN list points back at this
// server), the error reports "ssoCBundleError" (up to 16 KiB each), and every file of the CDN folder under
// its relative path. Port 0 picks a free port. The first line on stdout is the base URL; one line follows per request.
//
// --endless makes a hostile server: the first <count> requests (-1: all) of the answer (probe, sso,
// report, m, list, patch, h) get an answer that never ends, until the client goes away or
// --endless-cap MiB (default 1024) have been sent; each then logs "endless <answer> sent <bytes>".
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Options {
    std::string cdn;
    int port = 0;
    long long uid = 10001;
    std::string authKey = "devserver-auth-key";
    bool probeFail = false;
    std::string replyFile;
    std::map<std::string, long long> endless; // answer -> requests left (-1: all)
    unsigned long long endlessCap = 1024ull << 20;
};

// The longest error report taken: the launcher's bound of one report's encoded form.
constexpr size_t kMaxReportBytes = 16 * 1024;

httplib::Server* g_server = nullptr;

void OnSignal(int) {
    if (g_server) g_server->stop();
}

[[noreturn]] void Usage(const char* why) {
    std::cerr << "hybrid-devserver: " << why << "\n"
              << "usage: hybrid-devserver --cdn <folder> --port <n> [--uid <n>] [--auth-key <text>]"
                 " [--probe-fail] [--reply <file.json>] [--endless <answer>:<count>]... [--endless-cap <MiB>]\n";
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        try {
            if (a == "--cdn") o.cdn = value();
            else if (a == "--port") o.port = std::stoi(value()), havePort = true;
            else if (a == "--uid") o.uid = std::stoll(value());
            else if (a == "--auth-key") o.authKey = value();
            else if (a == "--probe-fail") o.probeFail = true;
            else if (a == "--reply") o.replyFile = value();
            else if (a == "--endless") {
                const std::string v = value();
                const size_t colon = v.find(':');
                const std::string answer = v.substr(0, colon);
                static const char* known[] = {"probe", "sso", "report", "m", "list", "patch", "h"};
                if (std::find(std::begin(known), std::end(known), answer) == std::end(known))
                    Usage(("unknown answer for --endless: " + answer).c_str());
                o.endless[answer] = colon == std::string::npos ? -1 : std::stoll(v.substr(colon + 1));
            } else if (a == "--endless-cap") o.endlessCap = std::stoull(value()) << 20;
            else Usage(("unknown option " + a).c_str());
        } catch (const std::logic_error&) {
            Usage(("bad number after " + a).c_str());
        }
    }
    if (o.cdn.empty()) Usage("--cdn is required");
    if (!havePort) Usage("--port is required");
    if (o.port < 0 || o.port > 65535) Usage("--port must be 0 to 65535");
    if (!std::filesystem::is_directory(o.cdn)) Usage(("not a folder: " + o.cdn).c_str());
    return o;
}

nlohmann::json ServerListReply(const Options& o, const std::string& base) {
    nlohmann::json reply = {
        {"succ", true},          {"err", 0},
        {"err_t", 0},            {"action", 0},
        {"au_k", o.authKey},     {"uid", o.uid},
        {"s_url", "127.0.0.1:9525"},
        {"bd_url_list", {base}}, {"crn", false},
        {"open_log", false},
    };
    if (!o.replyFile.empty()) {
        std::ifstream in(o.replyFile);
        auto extra = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
        if (extra.is_object()) reply.update(extra);
    }
    return reply;
}

} // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);

    httplib::Server server;
    // The answer's header and body go out in two writes. Under Nagle's rule the body then waits for the
    // ACK of the header, which a client on a kept-alive connection delays (40 ms on Linux), so every
    // request after a connection's first would stall by that much.
    server.set_tcp_nodelay(true);
    std::mutex outMutex;
    auto say = [&](const std::string& line) {
        std::lock_guard lock(outMutex);
        std::cout << line << std::endl;
    };

    int port = o.port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1);
    if (port <= 0) {
        std::cerr << "hybrid-devserver: cannot listen on 127.0.0.1:" << o.port << "\n";
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    server.Post("/ssoGetIP", [&](const httplib::Request&, httplib::Response& res) {
        nlohmann::json reply = {{"action", 0}, {"succ", !o.probeFail}, {"err", 0}, {"err_t", 0}, {"ip", "127.0.0.1"}};
        res.set_content(reply.dump(), "application/json");
    });
    server.Get("/ssoGetServerList", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(ServerListReply(o, base).dump(), "application/json");
    });
    // The route reads its body itself: a plain route never sees a form body over 8 KiB (the library
    // answers 413 itself), and a report may take up to the launcher's bound.
    server.Post("/ssoCBundleError", [&](const httplib::Request&, httplib::Response& res,
                                        const httplib::ContentReader& read) {
        std::string body;
        bool tooLong = false;
        read([&](const char* data, size_t length) {
            tooLong = body.size() + length > kMaxReportBytes;
            if (!tooLong) body.append(data, length);
            return !tooLong;
        });
        if (tooLong) {
            res.status = 413;
            return;
        }
        httplib::Params fields;
        httplib::detail::parse_query_text(body, fields);
        auto text = fields.find("e_t");
        say("error report: " + (text != fields.end() ? text->second : std::string()));
        res.set_content("ok", "text/plain");
    });
    // The answer a request asks for, as --endless names it; empty for the others.
    auto answerOf = [](const httplib::Request& req) -> std::string {
        const std::string& p = req.path;
        if (p == "/ssoGetIP") return "probe";
        if (p == "/ssoGetServerList") return "sso";
        if (p == "/ssoCBundleError") return "report";
        if (p.ends_with("/patch/__list")) return "list";
        if (p.find("/patch/") != std::string::npos) return "patch";
        if (p.ends_with("/m")) return "m";
        if (p.ends_with("/h")) return "h";
        return {};
    };
    std::mutex endlessMutex;
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        const std::string answer = answerOf(req);
        {
            std::lock_guard lock(endlessMutex);
            auto it = o.endless.find(answer);
            if (it == o.endless.end() || it->second == 0) return httplib::Server::HandlerResponse::Unhandled;
            if (it->second > 0) --it->second;
        }
        auto sent = std::make_shared<unsigned long long>(0);
        res.set_chunked_content_provider(
            "application/octet-stream",
            [&o, sent](size_t, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, ' ');
                if (*sent >= o.endlessCap) {
                    sink.done();
                    return true;
                }
                *sent += chunk.size();
                return sink.write(chunk.data(), chunk.size());
            },
            [&say, answer, sent](bool) { say("endless " + answer + " sent " + std::to_string(*sent)); });
        return httplib::Server::HandlerResponse::Handled;
    });
    if (!server.set_mount_point("/", o.cdn)) {
        std::cerr << "hybrid-devserver: cannot serve " << o.cdn << "\n";
        return 1;
    }
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        say(req.method + " " + req.path + " " + std::to_string(res.status));
    });

    g_server = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    say(base);
    server.listen_after_bind();
    return 0;
}
