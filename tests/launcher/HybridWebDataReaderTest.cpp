// The web reader against a loopback server: request time limit, HTTP errors, MD5 check, empty bodies, an
// answer that never comes, and URLs that are not http or https.
#include "launcher/HybridWebDataReader.h"

#include "base/MD5Helper.h"
#include "engine/net/NetTestSupport.h"
#include "engine/tasks/ThreadPool.h"
#include "support/HeldPoolThreads.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace ZorvaHybrid;

namespace {

// The using-declaration makes MakeRequest callable from the test, so the request's time limit can
// be read without anything being sent.
class ProbeReader : public HybridWebDataReader {
public:
    using HybridWebDataReader::HybridWebDataReader;
    using HybridWebDataReader::MakeRequest;
};

class HybridWebDataReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<HybridWebDataReader> Read(const std::string& path, std::optional<std::string> md5) {
        auto reader = std::make_shared<HybridWebDataReader>(server_.BaseUrl() + path, std::move(md5), 3, 30, true);
        EXPECT_TRUE(runner_.Run(reader->Operation()));
        return reader;
    }
    std::atomic<int> hits_{0};
    nettest::Gate gate_;
    LoopbackHttpServer server_{[this](httplib::Server& s) {
        s.Get("/data", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.set_content("remote bytes", "application/octet-stream");
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        s.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        // Takes the request and answers only once the test has ended.
        s.Get("/never", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            gate_.Wait(std::chrono::seconds(120));
            res.set_content("too late", "text/plain");
        });
    }};
    nettest::OpenOnExit openOnExit_{gate_};
    ManualFrameRunner runner_;
};

TEST(HybridWebDataReaderTimeout, RequestLimitIsTheTimeoutRoundedHalfUp) {
    // 30.5 is the telling value: half up gives 31, where rounding half to even would give 30. 0.2
    // shows that a small timeout becomes 0 and is not lifted to 1.
    for (auto [timeout, seconds] : {std::pair{30.4f, 30}, std::pair{30.5f, 31}, std::pair{0.2f, 0}}) {
        ProbeReader reader("http://127.0.0.1:1/", std::nullopt, 3, timeout, true);
        EXPECT_EQ(reader.MakeRequest().Timeout(), seconds) << "timeout " << timeout;
    }
}

// Also when no worker thread is free to hash the body: the body that came is checked and kept, in one
// transfer.
TEST_F(HybridWebDataReaderTest, ReadsTheBodyWhenTheHashMatches) {
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "every worker held" : "the pool free");
        hits_ = 0;
        std::optional<HeldPoolThreads> hold;
        if (held) hold.emplace(workers);
        auto reader = Read("/data", MD5Helper::String2MD5("remote bytes"));
        hold.reset();
        EXPECT_TRUE(reader->Success());
        EXPECT_EQ(reader->Data(),
                  std::vector<uint8_t>({'r', 'e', 'm', 'o', 't', 'e', ' ', 'b', 'y', 't', 'e', 's'}));
        EXPECT_EQ(hits_.load(), 1);
    }
    HeldPoolThreads drained(workers); // every thread in here: the hash taken back has let go
}

TEST_F(HybridWebDataReaderTest, HashMismatchFetchesAgainAndNeverSucceeds) {
    // The server answers 200 with the same bytes each time, so only the hash check can refuse
    // them. A mismatch uses up an attempt just as an HTTP error does, hence three hits.
    auto reader = Read("/data", MD5Helper::String2MD5("other bytes"));
    EXPECT_FALSE(reader->Success());
    EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
    EXPECT_FALSE(reader->Data().has_value());
    EXPECT_EQ(hits_.load(), 3);
}

TEST_F(HybridWebDataReaderTest, HttpErrorStatusGivesNoDataAndIsRetried) {
    auto reader = Read("/missing", std::nullopt);
    EXPECT_FALSE(reader->Success());
    EXPECT_FALSE(reader->Data().has_value());
    EXPECT_EQ(hits_.load(), 3);
}

TEST_F(HybridWebDataReaderTest, EmptyBodyWithoutHashSucceedsWithEmptyData) {
    auto reader = Read("/empty", "");
    EXPECT_TRUE(reader->Success());
    // Empty data and no data differ: a failed read leaves no value, this one holds an empty
    // vector. The assertion also guards the dereference below.
    ASSERT_TRUE(reader->Data().has_value());
    EXPECT_TRUE(reader->Data()->empty());
}

// The request's own limit is 30 s of real time; the attempt's wait ends at its Deadline on the engine clock
// all the same, and with it the operation.
TEST_F(HybridWebDataReaderTest, AnAnswerThatNeverComesEndsTheReadAtItsDeadline) {
    auto reader =
        std::make_shared<HybridWebDataReader>(server_.BaseUrl() + "/never", std::nullopt, 3, 30, true);
    ASSERT_TRUE(runner_.Run(reader->Operation(), 120)) << "the read waited past its deadline";
    EXPECT_FALSE(reader->Success());
    EXPECT_EQ(reader->Error(), std::optional<std::string>("Operation failed, timeout"));
    EXPECT_LT(runner_.Clock().Now(), 31);
    EXPECT_EQ(hits_.load(), 1);
}

// A server's reply may name any URL as a root: only http and https are read, and a pipe that nobody
// writes holds nothing. A reader that allows local files (the packaged files) reads them.
TEST_F(HybridWebDataReaderTest, AServersUrlNeverReadsALocalFile) {
    ScratchFolder scratch;
    nettest::Fifo fifo(scratch.Path() / "fifo");
    const std::string local = scratch / "local";
    ScratchFolder::Write(local, {'o', 'n', ' ', 'd', 'i', 's', 'k'});
    for (const std::string& url :
         {"file://" + fifo.Path() + "#csharp_res/android/game/m", fifo.Path(), "file://" + local, local}) {
        SCOPED_TRACE(url);
        auto refused = std::make_shared<HybridWebDataReader>(url, std::nullopt, 3, 30, true);
        ASSERT_TRUE(runner_.Run(refused->Operation(), 10)) << "the network thread is held";
        EXPECT_EQ(refused->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
        EXPECT_FALSE(refused->Data().has_value());
    }
    // The network thread was never held: a read of the server goes through.
    EXPECT_TRUE(Read("/data", std::nullopt)->Success());

    for (const std::string& url : {"file://" + local, local}) {
        auto allowed = std::make_shared<HybridWebDataReader>(url, std::nullopt, 3, 30, true);
        allowed->AllowLocalFiles();
        ASSERT_TRUE(runner_.Run(allowed->Operation(), 10));
        EXPECT_TRUE(allowed->Success()) << url;
        EXPECT_EQ(allowed->Data(), std::vector<uint8_t>({'o', 'n', ' ', 'd', 'i', 's', 'k'})) << url;
    }
}

} // namespace
