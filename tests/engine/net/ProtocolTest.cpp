// What the clients fetch: http and https only (a local file only through a web request that allows it),
// and at most 5 redirects, never to a local file and from https to https only. A URL that is refused fails
// at once and the network thread serves every other transfer meanwhile.
#include "engine/net/HttpRequest.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"

#include "NetTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

using nettest::WaitUntil;

namespace {

// The loopback server's certificate, trusted by every transfer of this program: set before main, so
// before the network thread or any transfer reads the environment.
const std::string kCert = std::string(ZORVA_SOURCE_DIR) + "/tests/engine/net/fixtures/loopback.crt";
const std::string kKey = std::string(ZORVA_SOURCE_DIR) + "/tests/engine/net/fixtures/loopback.key";
// Uses kCert, which is initialised first because it is defined earlier in the same file. The
// result is kept so that the https test can stop with a clear failure if the variable could not be
// set.
const bool kCertTrusted = setenv("SSL_CERT_FILE", kCert.c_str(), 1) == 0;

enum class Client { WebRequest, HttpRequest, WebClient };
// The tests loop over this list, so another client needs an entry here as well as a case in Name
// and in Fetch.
const Client kClients[] = {Client::WebRequest, Client::HttpRequest, Client::WebClient};

const char* Name(Client c) {
    switch (c) {
    case Client::WebRequest:
        return "WebRequest";
    case Client::HttpRequest:
        return "HttpRequest";
    case Client::WebClient:
        return "WebClient";
    }
    return "";
}

// One shape for the results of three different interfaces, so the same checks can run on each of
// them. If the wait runs out, a client that reports by callback leaves the other fields at their
// defaults.
struct Outcome {
    bool ended = false; // within the wait
    bool ok = false;
    std::string error;
    std::string body;
};

// One GET of `url` by the client, waited for at most `limit`.
Outcome Fetch(Client client, const std::string& url,
              std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    Outcome out;
    switch (client) {
    // This client is polled: there is no callback, and the result is read from the request object
    // itself.
    case Client::WebRequest: {
        auto r = engine::WebRequest::Get(url);
        r.Send();
        out.ended = WaitUntil([&] { return r.IsDone(); }, limit);
        out.ok = r.Result() == engine::WebRequestResult::Success;
        out.error = r.Error();
        out.body = r.Text();
        break;
    }
    case Client::HttpRequest: {
        // Shared by the test thread and the callback. The callback holds its own reference, so a
        // response that comes after the wait has given up still has somewhere to go, even though
        // Fetch has returned.
        struct Seen {
            std::mutex mutex;
            std::optional<engine::HttpResponse> response;
        };
        auto seen = std::make_shared<Seen>();
        auto r = std::make_shared<engine::HttpRequest>("GET", url);
        r->Start([seen](engine::HttpResponse response) {
            std::lock_guard lock(seen->mutex);
            seen->response = std::move(response);
        });
        out.ended = WaitUntil(
            [&] {
                // Locked for each poll and released in between. Holding the mutex across the whole
                // wait would keep the callback from ever storing the response.
                std::lock_guard lock(seen->mutex);
                return seen->response.has_value();
            },
            limit);
        // Needed even after the wait, because on a timeout the callback may still run while the
        // fields are copied.
        std::lock_guard lock(seen->mutex);
        if (seen->response) {
            // Success means that no error was reported; the HTTP status is not looked at.
            out.ok = !seen->response->Error;
            out.error = seen->response->Error.value_or("");
            out.body.assign(seen->response->Body.begin(), seen->response->Body.end());
        }
        break;
    }
    case Client::WebClient: {
        struct Seen {
            std::mutex mutex;
            std::optional<engine::WebClientResult> result;
        };
        // Shared ownership matters here too: the client object goes away at the end of this case,
        // and the callback must not depend on anything in this scope.
        auto seen = std::make_shared<Seen>();
        engine::WebClient c;
        c.DownloadDataAsync(url, [seen](engine::WebClientResult r) {
            std::lock_guard lock(seen->mutex);
            seen->result = std::move(r);
        });
        out.ended = WaitUntil(
            [&] {
                std::lock_guard lock(seen->mutex);
                return seen->result.has_value();
            },
            limit);
        std::lock_guard lock(seen->mutex);
        if (seen->result) {
            // A cancelled download counts as failed even if it carries no error text.
            out.ok = !seen->result->Error && !seen->result->Cancelled;
            out.error = seen->result->Error.value_or("");
            out.body.assign(seen->result->Data.begin(), seen->result->Data.end());
        }
        break;
    }
    }
    return out;
}

class ProtocolTest : public ::testing::Test {
protected:
    // Counts the requests that reach the chain and loop routes, the first one included. It is
    // atomic because the handlers run outside the test thread.
    std::atomic<int> hops{0};
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        // "/chain/N" redirects to "/chain/N-1"; "/chain/0" answers.
        s.Get(R"(/chain/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the number is looked at, so the final "/chain/0" is included:
            // starting at "/chain/2" gives 3.
            ++hops;
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("end", "text/plain");
            else
                res.set_redirect("/chain/" + std::to_string(n - 1));
        });
        s.Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
            ++hops;
            res.set_redirect("/loop");
        });
        s.Get("/to-file", [this](const httplib::Request&, httplib::Response& res) {
            // The path is read through the captured pointer when a request comes in. It must not
            // be read while the routes are being set up, as localFile is declared after the server
            // and does not exist yet.
            res.set_redirect("file://" + localFile.string());
        });
    }};
    // Has to stay above localFile, whose initialiser uses this folder's path.
    ScratchFolder scratch;
    std::filesystem::path localFile = scratch.Path() / "local.txt";

    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the test body runs.
    void SetUp() override { std::ofstream(localFile) << "local bytes"; }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
};

TEST_F(ProtocolTest, AnythingButHttpFailsAtOnceWhileTheLoopServesOthers) {
    // A pipe nobody writes: reading it would hold the network thread until a writer came.
    nettest::Fifo fifo(scratch.Path() / "fifo");
    // Local files are tried both as file URLs and as bare paths. The last two entries name other
    // protocols, and the error text checked below shows that they are turned down for the protocol
    // and not after a failed connection.
    const std::string urls[] = {"file://" + fifo.Path() + "#",  fifo.Path(),
                                "file://" + localFile.string(), localFile.string(),
                                "ftp://127.0.0.1:1/x",          "gopher://127.0.0.1:1/x"};
    for (Client client : kClients) {
        for (const std::string& url : urls) {
            SCOPED_TRACE(std::string(Name(client)) + " " + url);
            const Outcome refused = Fetch(client, url);
            // A client that opened the pipe would block there, and the wait would run out. Leaving
            // the test here destroys the pipe object, which releases the blocked reader.
            ASSERT_TRUE(refused.ended) << "the network thread is held";
            EXPECT_FALSE(refused.ok);
            EXPECT_NE(refused.error.find("Unsupported protocol"), std::string::npos) << refused.error;
            EXPECT_EQ(refused.body, "");
        }
        // An ordinary request straight after the refusals shows that none of them left the network
        // thread stuck.
        const Outcome served = Fetch(client, Url("/text"));
        ASSERT_TRUE(served.ended);
        EXPECT_TRUE(served.ok) << served.error;
        EXPECT_EQ(served.body, "hello");
    }
}

TEST_F(ProtocolTest, AWebRequestReadsLocalFilesOnlyWhenAllowed) {
    for (const std::string& url : {localFile.string(), "file://" + localFile.string()}) {
        SCOPED_TRACE(url);
        auto allowed = engine::WebRequest::Get(url);
        // The permission belongs to this one request and is given before Send. The second request
        // below uses the same URL without it and is refused, so nothing carries over.
        allowed.AllowLocalFiles();
        allowed.Send();
        ASSERT_TRUE(WaitUntil([&] { return allowed.IsDone(); }));
        EXPECT_EQ(allowed.Result(), engine::WebRequestResult::Success) << allowed.Error();
        EXPECT_EQ(allowed.Text(), "local bytes");

        auto refused = engine::WebRequest::Get(url);
        refused.Send();
        ASSERT_TRUE(WaitUntil([&] { return refused.IsDone(); }));
        EXPECT_EQ(refused.Result(), engine::WebRequestResult::ConnectionError);
        EXPECT_TRUE(refused.Data().empty());
    }
}

TEST_F(ProtocolTest, AtMostFiveRedirectsAndNeverToALocalFile) {
    for (Client client : kClients) {
        SCOPED_TRACE(Name(client));
        // The three clients share one server and one counter, so it starts again from zero for
        // each fetch that is counted.
        hops = 0;
        const Outcome five = Fetch(client, Url("/chain/5"));
        EXPECT_TRUE(five.ok) << five.error;
        EXPECT_EQ(five.body, "end");
        // The requests for 5, 4, 3, 2, 1 and 0 make six: five redirects are still within the
        // limit.
        EXPECT_EQ(hops.load(), 6);

        // One chain is a single step too long and the other never ends. For "/chain/6" the server
        // sees 6 down to 1, and the redirect to "/chain/0" is the sixth, which is not followed.
        for (const char* path : {"/chain/6", "/loop"}) {
            hops = 0;
            const Outcome over = Fetch(client, Url(path));
            EXPECT_FALSE(over.ok) << path;
            EXPECT_NE(over.error.find("More than 5 redirects"), std::string::npos)
                << path << ": " << over.error;
            EXPECT_EQ(hops.load(), 6) << path; // the first request and 5 redirects
        }

        const Outcome toFile = Fetch(client, Url("/to-file"));
        EXPECT_FALSE(toFile.ok);
        EXPECT_EQ(toFile.body, "");
    }
    // Not even a request that may read local files follows a server's redirect to one.
    auto r = engine::WebRequest::Get(Url("/to-file"));
    // The permission covers the URL that the caller gave, not an address that a server sends back.
    r.AllowLocalFiles();
    r.Send();
    ASSERT_TRUE(WaitUntil([&] { return r.IsDone(); }));
    EXPECT_NE(r.Result(), engine::WebRequestResult::Success);
    EXPECT_TRUE(r.Data().empty());
}

// A redirect never takes an https request, or a hop over https, to plain http, which another server (a port
// of the same host here) could answer in the clear; https to https and http to either are followed.
TEST_F(ProtocolTest, HttpsIsRedirectedToHttpsOnly) {
    ASSERT_TRUE(kCertTrusted);
    // Counts only "/text" on the plain server, the place a downgraded request would land. The
    // redirecting routes there are left out, so starting over http does not disturb the expected
    // zero.
    std::atomic<int> plainHits{0};
    // Each server redirects to the other, so one address must be filled in later. The handlers
    // hold a reference and read it per request; it is declared before both servers and so outlives
    // them.
    std::string secureBase;
    LoopbackHttpServer plain{[&](httplib::Server& s) {
        s.Get("/text", [&](const httplib::Request&, httplib::Response& res) {
            ++plainHits;
            res.set_content("in the clear", "text/plain");
        });
        s.Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(secureBase + "/text");
        });
        s.Get("/to-https-to-http", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(secureBase + "/to-http");
        });
    }};
    // Its handlers use the plain server's address, so it is declared second and destroyed first.
    LoopbackTlsServer secure{kCert, kKey, [&](httplib::Server& s) {
                                 s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
                                     res.set_content("secure", "text/plain");
                                 });
                                 s.Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
                                     res.set_redirect(plain.BaseUrl() + "/text");
                                 });
                                 s.Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
                                     res.set_redirect(secureBase + "/text");
                                 });
                             }};
    // Must come before the first fetch, or the redirects to https would be built from an empty
    // base.
    secureBase = secure.BaseUrl();

    for (Client client : kClients) {
        SCOPED_TRACE(Name(client));
        // Also at a later hop: http, then https, then back to http.
        for (const std::string& url : {secureBase + "/to-http", plain.BaseUrl() + "/to-https-to-http"}) {
            // The second URL goes from plain http to "/to-http" on the secure server, and only the
            // hop after that is refused. Checking just the scheme of the first URL would miss it.
            const Outcome downgrade = Fetch(client, url);
            ASSERT_TRUE(downgrade.ended) << url;
            EXPECT_FALSE(downgrade.ok) << url;
            EXPECT_EQ(downgrade.error, "Refused a redirect from https to http: " + plain.BaseUrl() + "/text")
                << url;
            EXPECT_EQ(downgrade.body, "") << url;
            // The refusal has to come before the request is sent, not after the answer. The
            // counter is not reset between clients, so a single hit would show in every later
            // pass.
            EXPECT_EQ(plainHits.load(), 0) << url;
        }

        // Both URLs end at the secure "/text", one by staying on https and the other by moving up
        // from http, and the body shows which server answered.
        for (const std::string& url : {secureBase + "/to-https", plain.BaseUrl() + "/to-https"}) {
            const Outcome followed = Fetch(client, url);
            EXPECT_TRUE(followed.ok) << url << ": " << followed.error;
            EXPECT_EQ(followed.body, "secure") << url;
        }
    }
}

} // namespace
