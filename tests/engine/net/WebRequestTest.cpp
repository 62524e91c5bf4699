/*
 * Checks a request object that is sent once and then polled until it is done, using HTTP routes on
 * a loopback server and files in a scratch folder. Most tests build a request, pass it to Finish,
 * which sends it and waits, and then read its result, data and error text. Tests that need a
 * request in progress call Send themselves and hold the server's answer back with the gate. The
 * file test needs no server and so stands outside the fixture.
 */
#include "engine/net/WebRequest.h"

#include "NetTestSupport.h"
#include "engine/core/Errors.h"
#include "engine/core/Routine.h"
#include "engine/net/Dns.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

using engine::WebForm;
using engine::WebRequest;
using engine::WebRequestResult;
using nettest::Gate;
using nettest::WaitUntil;

namespace {

// Routines wait on a request, or on a name look-up, as on any other asynchronous operation.
static_assert(engine::AsyncWaitable<WebRequest>);
static_assert(engine::AsyncWaitable<engine::DnsLookup>);

// Holds each byte value once, from 0 to 255, so a body cut at a zero byte or treated as text would
// not compare equal.
std::string Bytes256() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// Takes a request that has not been sent, since a second Send throws. It returns void because
// ASSERT_TRUE leaves the function with a plain return; on a time-out that ends this helper, not
// the test that called it.
void Finish(WebRequest& r) {
    r.Send();
    ASSERT_TRUE(WaitUntil([&] { return r.IsDone(); }));
}

class WebRequestTest : public ::testing::Test {
protected:
    Gate gate;
    // Written by the form route on a server thread without a lock, so a test reads them only after
    // its request has ended.
    std::string postBody, postType;
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        s.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Bytes256(), "application/octet-stream");
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        // The status comes from the path: "/status/404" captures "404" and answers with 404. A
        // body is sent as well, so a test can tell that it was dropped.
        s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("error page", "text/plain");
        });
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("i"), "text/plain");
        });
        s.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            postBody = req.body;
            postType = req.get_header_value("Content-Type");
            res.set_content(req.get_param_value("a"), "text/plain");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            gate.Wait();
            res.set_content("late", "text/plain");
        });
        // 1000 bytes at once, 1000 more once the gate opens.
        s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 std::string chunk(1000, 'x');
                                                 sink.write(chunk.data(), chunk.size());
                                                 gate.Wait();
                                                 sink.write(chunk.data(), chunk.size());
                                                 sink.done();
                                                 return true;
                                             });
        });
    }};
    // Declared after the server, so it is destroyed first, while routes may still be waiting on
    // the gate.
    nettest::OpenOnExit openOnExit{gate};

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
};

TEST_F(WebRequestTest, GetDeliversTextAndBytes) {
    WebRequest text = WebRequest::Get(Url("/text"));
    Finish(text);
    EXPECT_EQ(text.Result(), WebRequestResult::Success);
    EXPECT_EQ(text.Text(), "hello");
    EXPECT_EQ(text.Error(), "");

    WebRequest bytes = WebRequest::Get(Url("/bytes"));
    Finish(bytes);
    ASSERT_EQ(bytes.Result(), WebRequestResult::Success);
    std::string expected = Bytes256();
    EXPECT_EQ(bytes.Data(), std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(bytes.DownloadedBytes(), 256u);
}

TEST_F(WebRequestTest, EmptyBodySucceedsWithEmptyData) {
    WebRequest r = WebRequest::Get(Url("/empty"));
    Finish(r);
    EXPECT_EQ(r.Result(), WebRequestResult::Success);
    EXPECT_TRUE(r.Data().empty());
}

// The repeated name "z" must keep both its fields and their places around "a", and an empty value
// must still give "z=". In "a" the space becomes %20, not a plus sign, & becomes %26, = becomes
// %3D, and the two UTF-8 bytes of the last letter become %C3%A9.
TEST_F(WebRequestTest, FormPostSendsEncodedFieldsInOrder) {
    WebForm form;
    form.AddField("z", "1");
    form.AddField("a", "x y&z=\xc3\xa9");
    form.AddField("z", "");
    WebRequest r = WebRequest::Post(Url("/form"), form);
    Finish(r);
    ASSERT_EQ(r.Result(), WebRequestResult::Success);
    EXPECT_EQ(postBody, "z=1&a=x%20y%26z%3D%C3%A9&z=");
    EXPECT_EQ(postType, "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Text(), "x y&z=\xc3\xa9"); // the server decoded the field back
}

TEST_F(WebRequestTest, HttpErrorStatusIsProtocolErrorWithoutData) {
    for (int status : {404, 500}) {
        WebRequest r = WebRequest::Get(Url("/status/" + std::to_string(status)));
        Finish(r);
        EXPECT_EQ(r.Result(), WebRequestResult::ProtocolError) << status;
        EXPECT_TRUE(r.Data().empty()) << status;
        // Only the start of the status line is compared, so the reason text after the number is
        // free.
        EXPECT_EQ(r.Error().rfind("HTTP/1.1 " + std::to_string(status), 0), 0u) << r.Error();
    }
}

TEST_F(WebRequestTest, TimeLimitEndsASlowRequestAsConnectionError) {
    WebRequest r = WebRequest::Get(Url("/slow"));
    // The bounds below fix the unit as seconds: a limit of 1 must end the request after about 1000
    // ms, with 100 ms of slack below and two seconds above for a busy machine. The gate stays shut
    // meanwhile, so the route cannot answer first.
    r.SetTimeout(1);
    auto start = std::chrono::steady_clock::now();
    Finish(r);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(r.Error().find("Request timeout"), std::string::npos) << r.Error();
    EXPECT_TRUE(r.Data().empty());
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST_F(WebRequestTest, RefusedConnectionIsConnectionError) {
    WebRequest r = WebRequest::Get("http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/x");
    Finish(r);
    EXPECT_EQ(r.Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(r.Error().find("Cannot connect"), std::string::npos) << r.Error();
}

TEST_F(WebRequestTest, ProgressIsVisibleWhileInProgressAndAbortEndsIt) {
    WebRequest progress = WebRequest::Get(Url("/stream"));
    progress.Send();
    // The route sends 1000 bytes and then blocks, so from here on the request is partly downloaded
    // and cannot finish until the gate opens.
    ASSERT_TRUE(WaitUntil([&] { return progress.DownloadedBytes() >= 1000; }));
    EXPECT_FALSE(progress.IsDone());
    EXPECT_EQ(progress.Result(), WebRequestResult::InProgress);
    EXPECT_TRUE(progress.Data().empty()); // nothing is handed out before the end

    WebRequest aborted = WebRequest::Get(Url("/stream"));
    aborted.Send();
    ASSERT_TRUE(WaitUntil([&] { return aborted.DownloadedBytes() >= 1000; }));
    // Done while the gate is still closed, so the abort, not the end of the stream, is what
    // finishes this request. The first request is open at the same time and must not be affected.
    aborted.Abort();
    ASSERT_TRUE(WaitUntil([&] { return aborted.IsDone(); }));
    EXPECT_EQ(aborted.Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(aborted.Error(), "Request aborted");
    // At least 1000 bytes had arrived, yet an aborted request hands out none of them.
    EXPECT_TRUE(aborted.Data().empty());

    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return progress.IsDone(); }));
    EXPECT_EQ(progress.Result(), WebRequestResult::Success);
    // The 1000 bytes sent before the gate and the 1000 after it, joined into one body.
    EXPECT_EQ(progress.Data().size(), 2000u);
    EXPECT_EQ(progress.DownloadedBytes(), 2000u);
}

TEST_F(WebRequestTest, ManyRequestsAtOnceShareTheLoop) {
    std::vector<WebRequest> requests;
    for (int i = 0; i < 40; ++i)
        requests.push_back(WebRequest::Get(Url("/echo?i=" + std::to_string(i))));
    // Sending starts only after the vector has stopped growing, so no request is relocated while
    // it is in progress.
    for (auto& r : requests)
        r.Send();
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(requests.begin(), requests.end(), [](const WebRequest& r) { return r.IsDone(); });
    }));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(requests[i].Result(), WebRequestResult::Success);
        // The route echoes the number in the query, so an answer delivered to the wrong request
        // would show here.
        EXPECT_EQ(requests[i].Text(), std::to_string(i));
    }
}

TEST_F(WebRequestTest, SendsOnlyOnce) {
    WebRequest r = WebRequest::Get(Url("/text"));
    EXPECT_FALSE(r.IsDone());
    r.Send();
    // The first Send may or may not have finished by now; the second must throw in both cases.
    EXPECT_THROW(r.Send(), engine::InvalidOperationException);
}

TEST(WebRequestFileTest, ReadsPlainPathsAndFileUrls) {
    ScratchFolder scratch;
    const auto& dir = scratch.Path();
    // A plain path is taken as it stands, so characters that mean something in a URL are escaped for it.
    auto odd = dir / "asset #1 %41.bin";
    auto plain = dir / "asset.bin";
    // The length is given because the content starts with a zero byte; without it the string would
    // be empty.
    std::ofstream(odd, std::ios::binary) << std::string("\0abc", 4);
    std::ofstream(plain, std::ios::binary) << std::string("\0abc", 4);

    for (const std::string& url : {odd.string(), "file://" + plain.string()}) {
        WebRequest r = WebRequest::Get(url);
        r.AllowLocalFiles();
        Finish(r);
        EXPECT_EQ(r.Result(), WebRequestResult::Success) << url << ": " << r.Error();
        EXPECT_EQ(r.Data(), (std::vector<uint8_t>{0, 'a', 'b', 'c'})) << url;
    }

    WebRequest missing = WebRequest::Get((dir / "missing.bin").string());
    missing.AllowLocalFiles();
    Finish(missing);
    EXPECT_EQ(missing.Result(), WebRequestResult::ConnectionError);
    // The message gives the path as the caller wrote it, not in a URL form.
    EXPECT_EQ(missing.Error(), "Cannot read file: " + (dir / "missing.bin").string());
}

} // namespace
