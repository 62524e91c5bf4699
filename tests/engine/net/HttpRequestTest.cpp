/*
 * Drives HttpRequest against a loopback server: one completion per request, delivered on a pool
 * thread, with failures and aborts reported in the response. An Outcome records the completion,
 * and the test thread polls it until it has arrived. The gate keeps "/held" requests open inside
 * the server, which lets the tests abort one midway or count how many run at once. The connection
 * limit is static and so outlasts a single test.
 */
#include "engine/net/HttpRequest.h"

#include "NetTestSupport.h"
#include "engine/core/Errors.h"
#include "engine/tasks/ThreadPool.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

using engine::HttpRequest;
using engine::HttpResponse;
using nettest::Gate;
using nettest::WaitUntil;

namespace {

// Collects the one completion of a request and where it ran.
struct Outcome {
    std::mutex mutex;
    std::optional<HttpResponse> response;
    // Counted, not just flagged, so that a second completion would show.
    int calls = 0;
    bool onPool = false;

    // The handler keeps a pointer to this Outcome, which must therefore stay alive and in place
    // until the completion has run.
    HttpRequest::Completion Handler() {
        return [this](HttpResponse r) {
            std::lock_guard lock(mutex);
            ++calls;
            // Has to be asked inside the callback, since it tells about the thread that is
            // calling.
            onPool = engine::ThreadPool::IsPoolThread();
            response = std::move(r);
        };
    }
    bool Done() {
        std::lock_guard lock(mutex);
        return calls > 0;
    }
};

// Members are destroyed in reverse order, so the gate, mutex and counters the handlers use have to
// be declared before the server.
class HttpRequestTest : public ::testing::Test {
protected:
    Gate gate;
    std::mutex seenMutex;
    httplib::Request seen;
    std::atomic<int> inFlight{0}, maxInFlight{0};
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Post("/ssoGetIP", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(seenMutex);
                seen = req;
            }
            res.set_content(R"({"succ":true})", "application/json");
        });
        s.Post("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            int now = ++inFlight;
            // Raises the maximum without a lock. If another handler changes it first, the failed
            // exchange reloads m and the test runs again: with now = 2 and m reloaded as 3, the
            // loop ends and 3 stays.
            for (int m = maxInFlight; now > m && !maxInFlight.compare_exchange_weak(m, now);) {}
            gate.Wait();
            --inFlight;
            res.set_content("ok", "text/plain");
        });
    }};
    nettest::OpenOnExit openOnExit{gate};

    // One test raises the limit to 5; without this reset later tests would inherit it, and the
    // check for the default of 2 could fail.
    void TearDown() override { HttpRequest::SetDefaultConnectionLimit(2); }
};

TEST_F(HttpRequestTest, EmptyPostWithHeadersCompletesOnAPoolThread) {
    auto req = std::make_shared<HttpRequest>("POST", server.BaseUrl() + "/ssoGetIP");
    req->AddHeader("Content-Type", "text/html;charset=UTF-8");
    req->AddHeader("Accept", "*/*");
    Outcome out;
    req->Start(out.Handler());
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));

    std::lock_guard lock(out.mutex);
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.onPool);
    EXPECT_FALSE(out.response->Error) << *out.response->Error;
    EXPECT_EQ(out.response->StatusCode, 200);
    EXPECT_EQ(std::string(out.response->Body.begin(), out.response->Body.end()), R"({"succ":true})");
    std::lock_guard seenLock(seenMutex);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.get_header_value("Content-Type"), "text/html;charset=UTF-8");
    EXPECT_EQ(seen.get_header_value("Accept"), "*/*");
    // An empty POST still has to state its length.
    EXPECT_EQ(seen.get_header_value("Content-Length"), "0");
    EXPECT_TRUE(seen.body.empty());
}

// Covers an HTTP error, a refused connection and an unknown scheme. Status 0 means that no HTTP
// answer came.
TEST_F(HttpRequestTest, FailuresArriveAsErrors) {
    struct Case {
        std::string url;
        int status;
        std::string errorStart;
    };
    const Case cases[] = {
        {server.BaseUrl() + "/missing", 404, "The remote server returned an error: (404) Not Found."},
        {"http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/", 0, "Cannot connect to destination host"},
        {"nope://host/", 0, "Unsupported protocol"},
    };
    for (const auto& c : cases) {
        HttpRequest req("POST", c.url);
        Outcome out;
        req.Start(out.Handler());
        ASSERT_TRUE(WaitUntil([&] { return out.Done(); })) << c.url;
        std::lock_guard lock(out.mutex);
        ASSERT_TRUE(out.response->Error) << c.url;
        // rfind with position 0 can match only at the start, which makes this a prefix test; text
        // after the prefix may vary.
        EXPECT_EQ(out.response->Error->rfind(c.errorStart, 0), 0u) << *out.response->Error;
        EXPECT_EQ(out.response->StatusCode, c.status) << c.url;
        EXPECT_FALSE(out.response->Aborted);
    }
}

TEST_F(HttpRequestTest, AbortCompletesOnceWithAborted) {
    HttpRequest req("GET", server.BaseUrl() + "/held");
    Outcome out;
    req.Start(out.Handler());
    // Abort only once the server holds the request, so that a running transfer is stopped and not
    // one still waiting to start.
    ASSERT_TRUE(WaitUntil([&] { return inFlight == 1; }));
    req.Abort();
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    req.Abort(); // once ended, nothing more happens
    // Opened only after the completion has arrived, so the abort caused it and not the server's
    // answer.
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return inFlight == 0; }));
    std::lock_guard lock(out.mutex);
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.response->Aborted);
    // An abort also sets Error, so code that looks at Error alone does not take it for success.
    EXPECT_TRUE(out.response->Error);
}

TEST_F(HttpRequestTest, ConnectionLimitHoldsRequestsToOneServer) {
    EXPECT_EQ(HttpRequest::DefaultConnectionLimit(), 2);
    // Zero would let no request run; it is refused, and the limit stays at 2 for the run below.
    EXPECT_THROW(HttpRequest::SetDefaultConnectionLimit(0), engine::ArgumentOutOfRangeException);

    // Starts five held requests and hands them back with their outcomes. Each lives on the heap,
    // so the pointers inside the handlers stay valid when the vectors grow or are moved.
    auto runFive = [&] {
        std::vector<std::unique_ptr<HttpRequest>> reqs;
        std::vector<std::unique_ptr<Outcome>> outs;
        for (int i = 0; i < 5; ++i) {
            reqs.push_back(std::make_unique<HttpRequest>("GET", server.BaseUrl() + "/held"));
            outs.push_back(std::make_unique<Outcome>());
            reqs.back()->Start(outs.back()->Handler());
        }
        return std::pair(std::move(reqs), std::move(outs));
    };

    {
        auto run = runFive();
        auto& outs = run.second;
        ASSERT_TRUE(WaitUntil([&] { return inFlight == 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the other three must still wait
        EXPECT_EQ(maxInFlight, 2);
        gate.Open();
        ASSERT_TRUE(WaitUntil([&] {
            return std::all_of(outs.begin(), outs.end(), [](auto& o) { return o->Done(); });
        }));
        for (auto& o : outs) EXPECT_FALSE(o->response->Error);
        // Checked again after all five have ended: the three that waited must have taken freed
        // places without exceeding the limit.
        EXPECT_EQ(maxInFlight, 2);
    }

    // Raised, the same five run side by side.
    HttpRequest::SetDefaultConnectionLimit(5);
    EXPECT_EQ(HttpRequest::DefaultConnectionLimit(), 5);
    // The gate is still open from the first run. Left so, handlers would pass straight through and
    // five might never overlap.
    gate.Close();
    maxInFlight = 0;
    auto run = runFive();
    auto& outs = run.second;
    // A non-fatal check, so that after a failure the gate is still opened and the requests are
    // waited for before their outcomes go away.
    EXPECT_TRUE(WaitUntil([&] { return inFlight == 5; }));
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(outs.begin(), outs.end(), [](auto& o) { return o->Done(); }); }));
}

TEST_F(HttpRequestTest, StartsOnlyOnce) {
    HttpRequest req("POST", server.BaseUrl() + "/ssoGetIP");
    Outcome out;
    req.Start(out.Handler());
    // The second Start throws without disturbing the first, which still completes below.
    EXPECT_THROW(req.Start(out.Handler()), engine::InvalidOperationException);
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
}

} // namespace
