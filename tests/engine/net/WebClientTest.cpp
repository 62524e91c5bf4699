/*
 * Checks an HTTP download client against a server on the loopback address, run in the same
 * process. The fixture registers the routes, a gate the streaming route blocks on, and a scratch
 * folder. A test starts a download with the handler made by Record, which stores the outcome in a
 * Seen and raises its counter last; the test polls that counter before it reads the outcome.
 * Handlers and completions run on other threads, so what they share with the test goes through a
 * mutex, an atomic or the gate.
 */
#include "engine/net/WebClient.h"

#include "NetTestSupport.h"
#include "engine/core/Errors.h"
#include "engine/tasks/ThreadPool.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

using engine::WebClient;
using engine::WebClientResult;
using nettest::Gate;
using nettest::WaitUntil;

namespace {

// Stand-in gzip bytes: the client must pass them on untouched, whatever they are.
const std::string kGzipBody("\x1f\x8b\x08\x00packed", 10);

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Member order matters here. The gate, mutex and header value come before the server, so they
// exist before a route can run and are destroyed after the server is.
class WebClientTest : public ::testing::Test {
protected:
    Gate gate;
    std::mutex seenMutex;
    std::optional<std::string> acceptEncoding;
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Get("/data", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(seenMutex);
            // Cleared on each request so that a request without the header reads as nullopt, not
            // as the value left by the one before it.
            acceptEncoding.reset();
            if (req.has_header("Accept-Encoding")) acceptEncoding = req.get_header_value("Accept-Encoding");
            if (acceptEncoding == "gzip") {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(kGzipBody, "application/octet-stream");
            } else {
                res.set_content("plain text", "application/octet-stream");
            }
        });
        // The byte at i is i * 7 cut to eight bits: 1 gives 7, and 38 gives 266, stored as 10, a
        // line feed. As 7 is odd, 256 bytes in a row hold every value once, so lost, shifted or
        // newline-translated bytes show up in the comparison.
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            std::string body(100000, '\0');
            for (size_t i = 0; i < body.size(); ++i)
                body[i] = static_cast<char>(i * 7);
            res.set_content(body, "application/octet-stream");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
        });
        // Sends four bytes and then holds the response open. The download cannot complete until
        // the gate opens, which gives a test time to act in the middle of it.
        s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 sink.write("part", 4);
                                                 gate.Wait();
                                                 sink.done();
                                                 return true;
                                             });
        });
    }};
    // Declared after the server and so destroyed before it, while a route may still be blocked in
    // gate.Wait().
    nettest::OpenOnExit openOnExit{gate};
    ScratchFolder scratch;
    const std::filesystem::path& dir = scratch.Path();

    // Runs one download and returns what its completion handler saw.
    struct Seen {
        std::atomic<int> calls{0};
        std::atomic<bool> onPool{false};
        WebClientResult result;
    };
    // The handler keeps a reference, so the Seen must stay alive until the call has come. The
    // counter is raised last with release order; a test that reads 1 with acquire order therefore
    // also sees the finished result, which is not atomic itself. Counting, unlike a flag, exposes
    // a second call.
    WebClient::Completion Record(Seen& seen) {
        return [&seen](WebClientResult r) {
            seen.result = std::move(r);
            seen.onPool = engine::ThreadPool::IsPoolThread();
            seen.calls.fetch_add(1, std::memory_order_release);
        };
    }
};

TEST_F(WebClientTest, DownloadDataPassesTheGzipRequestAndRawBytes) {
    for (bool gzip : {true, false}) {
        WebClient client;
        if (gzip) client.AddHeader("Accept-Encoding", "gzip");
        Seen seen;
        client.DownloadDataAsync(server.BaseUrl() + "/data", Record(seen));
        EXPECT_TRUE(client.IsBusy());
        ASSERT_TRUE(WaitUntil([&] { return seen.calls.load(std::memory_order_acquire) == 1; }));
        // The counter goes up inside the handler, which may not have returned yet, so this
        // requires the client to drop its busy state before it calls the handler.
        EXPECT_FALSE(client.IsBusy());
        EXPECT_TRUE(seen.onPool);
        // The streamed message is evaluated only when the check fails, so the empty optional is
        // not dereferenced on success.
        EXPECT_FALSE(seen.result.Error) << *seen.result.Error;
        std::string body(seen.result.Data.begin(), seen.result.Data.end());
        EXPECT_EQ(body, gzip ? kGzipBody : "plain text");
        {
            std::lock_guard lock(seenMutex);
            // In the second round nullopt shows that the client adds no Accept-Encoding of its
            // own.
            EXPECT_EQ(acceptEncoding, gzip ? std::optional<std::string>("gzip") : std::nullopt);
        }
        bool hasEncoding =
            std::any_of(seen.result.ResponseHeaders.begin(), seen.result.ResponseHeaders.end(),
                        [](auto& h) { return h.first == "Content-Encoding" && h.second == "gzip"; });
        EXPECT_EQ(hasEncoding, gzip);
    }
}

TEST_F(WebClientTest, DownloadFileWritesTheFile) {
    WebClient client;
    Seen seen;
    auto target = dir / "big.bin";
    client.DownloadFileAsync(server.BaseUrl() + "/big", target.string(), Record(seen));
    ASSERT_TRUE(WaitUntil([&] { return seen.calls.load(std::memory_order_acquire) == 1; }));
    EXPECT_FALSE(seen.result.Error) << *seen.result.Error;
    EXPECT_TRUE(seen.result.Data.empty());
    std::string expected(100000, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>(i * 7);
    EXPECT_EQ(ReadFile(target), expected);
}

TEST_F(WebClientTest, FailuresReportErrorAndLeaveExistingFilesAlone) {
    auto existing = dir / "keep.bin";
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before a download starts.
    std::ofstream(existing) << "old";
    struct Case {
        std::string url;
        std::string errorStart;
    };
    const Case cases[] = {
        {server.BaseUrl() + "/missing", "The remote server returned an error: (404) Not Found."},
        {"http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/",
         "Cannot connect to destination host"},
        {"nope://host/", "Unsupported protocol"},
    };
    for (const auto& c : cases) {
        for (bool toFile : {false, true}) {
            WebClient client;
            Seen seen;
            if (toFile)
                client.DownloadFileAsync(c.url, existing.string(), Record(seen));
            else
                client.DownloadDataAsync(c.url, Record(seen));
            ASSERT_TRUE(WaitUntil([&] { return seen.calls.load(std::memory_order_acquire) == 1; })) << c.url;
            // Must be an ASSERT: the next line dereferences the error.
            ASSERT_TRUE(seen.result.Error) << c.url;
            // rfind with position 0 can match only at the start, so this is a prefix test and the
            // rest of the message is left free.
            EXPECT_EQ(seen.result.Error->rfind(c.errorStart, 0), 0u) << *seen.result.Error;
            EXPECT_FALSE(seen.result.Cancelled);
            // The 404 route does send a body, "no such file"; it must not be passed off as
            // downloaded data.
            EXPECT_TRUE(seen.result.Data.empty()) << c.url;
            EXPECT_EQ(ReadFile(existing), "old") << c.url;
        }
    }
}

TEST_F(WebClientTest, CancelStopsTheDownloadAndRemovesThePartialFile) {
    WebClient client;
    Seen seen;
    auto target = dir / "partial.bin";
    client.DownloadFileAsync(server.BaseUrl() + "/stream", target.string(), Record(seen));
    // Once the file exists the transfer has begun, and the closed gate keeps it from ending, so
    // the cancel below lands in mid-download.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(target); }));
    EXPECT_THROW(client.DownloadDataAsync(server.BaseUrl() + "/data", {}), engine::InvalidOperationException);
    client.CancelAsync();
    ASSERT_TRUE(WaitUntil([&] { return seen.calls.load(std::memory_order_acquire) == 1; }));
    EXPECT_TRUE(seen.result.Cancelled);
    EXPECT_FALSE(seen.result.Error);
    EXPECT_FALSE(std::filesystem::exists(target));
    client.CancelAsync(); // nothing in progress: nothing happens
    gate.Open();
    // Opening the gate lets the server finish its response; the pause gives a late second
    // completion time to appear in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen.calls.load(), 1);
}

} // namespace
