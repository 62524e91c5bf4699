// Answers longer than a request allows, and errors inside a transfer's callbacks: the transfer stops at
// once and fails, nothing of the body is kept, and the process goes on.
#include "engine/net/CurlLoop.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"

#include "NetTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>

using nettest::WaitUntil;

namespace {

// 102400 bytes, the number that the error text below is checked for. Six chunks (98304 bytes) stay
// under it and the seventh (114688) crosses it, so the endless answer is cut in the middle of a
// chunk.
constexpr uint64_t kBound = 100 * 1024;
constexpr size_t kChunk = 16 * 1024;

class BodyBoundTest : public ::testing::Test {
protected:
    // Bytes the endless answers have sent; they stop once the client has gone (or after 64 MiB).
    std::atomic<uint64_t> sent{0};
    // The handlers run on the server's side and use the counter through the captured pointer. The
    // counter is declared first, so it is destroyed after the server.
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 static const std::string chunk(kChunk, 'x');
                                                 // The count before this chunk is what gets compared.
                                                 // Returning false ends the answer, which keeps a
                                                 // client that fails to stop from downloading
                                                 // forever.
                                                 if (sent.fetch_add(chunk.size()) > (64u << 20)) return false;
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
        // This answer states its length up front and is a single byte too long, whereas the
        // chunked one gives no length and can only be caught by counting what arrives.
        s.Get("/announced", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kBound + 1, 'y'), "application/octet-stream");
        });
        // Exactly the bound, to pin down that the limit itself is still allowed.
        s.Get("/fits", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kBound, 'z'), "application/octet-stream");
        });
    }};
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
};

TEST_F(BodyBoundTest, AWebRequestPastItsBoundFailsWithNothingKept) {
    for (const char* path : {"/endless", "/announced"}) {
        SCOPED_TRACE(path);
        auto req = engine::WebRequest::Get(Url(path));
        req.SetMaxBodyBytes(kBound);
        req.Send();
        ASSERT_TRUE(WaitUntil([&] { return req.IsDone(); }));
        EXPECT_EQ(req.Result(), engine::WebRequestResult::DataProcessingError);
        EXPECT_NE(req.Error().find("larger than the 102400 bytes allowed"), std::string::npos) << req.Error();
        EXPECT_TRUE(req.Data().empty());
        // The count of downloaded bytes must not pass the bound either, even though the server
        // sent more.
        EXPECT_LE(req.DownloadedBytes(), kBound);
    }
    auto fits = engine::WebRequest::Get(Url("/fits"));
    fits.SetMaxBodyBytes(kBound);
    fits.Send();
    ASSERT_TRUE(WaitUntil([&] { return fits.IsDone(); }));
    EXPECT_EQ(fits.Result(), engine::WebRequestResult::Success);
    EXPECT_EQ(fits.Data().size(), kBound);
}

TEST_F(BodyBoundTest, AnHttpRequestPastItsBoundCompletesWithAnErrorAndNoBody) {
    std::atomic<bool> done{false};
    engine::HttpResponse got;
    auto req = std::make_shared<engine::HttpRequest>("GET", Url("/endless"));
    req->SetMaxBodyBytes(kBound);
    req->Start([&](engine::HttpResponse r) {
        // The response is stored before the flag is set. The test reads it only after seeing the
        // flag, so the two threads do not touch it at the same time.
        got = std::move(r);
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    ASSERT_TRUE(got.Error);
    EXPECT_NE(got.Error->find("larger than"), std::string::npos) << *got.Error;
    EXPECT_TRUE(got.Body.empty());
}

TEST_F(BodyBoundTest, AWebClientPastItsBoundFailsAndRemovesItsFile) {
    ScratchFolder folder;
    const std::string file = (folder.Path() / "download").string();
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "memory");
        std::atomic<bool> done{false};
        engine::WebClientResult result;
        engine::WebClient client;
        client.SetMaxBodyBytes(kBound);
        auto completed = [&](engine::WebClientResult r) {
            result = std::move(r);
            done = true;
        };
        if (toFile)
            client.DownloadFileAsync(Url("/endless"), file, completed);
        else
            client.DownloadDataAsync(Url("/endless"), completed);
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        ASSERT_TRUE(result.Error);
        EXPECT_NE(result.Error->find("larger than"), std::string::npos) << *result.Error;
        EXPECT_TRUE(result.Data.empty());
        // In the file pass the partly written download must already be gone when the callback
        // reports the error. In the memory pass no file may appear at all.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// A transfer whose callbacks throw as an allocation failure would.
struct ThrowingTransfer final : engine::netdetail::Transfer {
    // Selects whether the end of the transfer throws as well, after the data callback has already
    // thrown.
    bool throwInOnDone = false;
    std::atomic<bool> ended{false};
    CURLcode code = CURLE_OK;
    bool OnData(const char*, size_t) override { throw std::bad_alloc(); }
    void OnDone(CURLcode c, bool) override {
        // Kept before the possible throw, so the test can check the code in both passes.
        code = c;
        if (throwInOnDone) throw std::bad_alloc();
        // Set last, because the test thread reads the code once it sees this flag. When the throw
        // above skips this line, OnDoneFailed sets the flag instead; without that the wait would
        // run out.
        ended = true;
    }
    void OnDoneFailed() noexcept override { ended = true; }
};

TEST_F(BodyBoundTest, AnErrorInsideATransfersCallbacksFailsThatTransferOnly) {
    for (bool inOnDone : {false, true}) {
        SCOPED_TRACE(inOnDone ? "OnDone throws too" : "OnData throws");
        auto t = std::make_shared<ThrowingTransfer>();
        t->throwInOnDone = inOnDone;
        // The path has to answer with a body, since OnData is called only when bytes arrive.
        t->SetUrl(Url("/fits"), /*limited=*/false);
        engine::netdetail::CurlLoop::Instance().Start(t);
        ASSERT_TRUE(WaitUntil([&] { return t->ended.load(); }));
        // This is the code libcurl gives when a write callback does not accept its data. The
        // exception therefore has to be caught before it reaches libcurl's C code and turned into
        // a refused write.
        EXPECT_EQ(t->code, CURLE_WRITE_ERROR);
        EXPECT_TRUE(t->CallbackFailed());
    }
    // The network thread still serves.
    auto req = engine::WebRequest::Get(Url("/fits"));
    req.Send();
    ASSERT_TRUE(WaitUntil([&] { return req.IsDone(); }));
    EXPECT_EQ(req.Result(), engine::WebRequestResult::Success);
}

} // namespace
