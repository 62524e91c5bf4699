// The web reader against a loopback server: request time limit, HTTP errors, MD5 check, empty bodies.
#include "launcher/HybridWebDataReader.h"

#include "base/MD5Helper.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <atomic>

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
    // Runs one read to its end on the frame runner and hands back the finished reader. The 3 is
    // the number of attempts, which the failing cases see again as three server hits and in the
    // error text.
    std::shared_ptr<HybridWebDataReader> Read(const std::string& path, std::optional<std::string> md5) {
        auto reader = std::make_shared<HybridWebDataReader>(server_.BaseUrl() + path, std::move(md5), 3, 30, true);
        EXPECT_TRUE(runner_.Run(reader->Operation()));
        return reader;
    }
    // Atomic because the server's handlers add to it while the test thread reads it. It stands
    // before server_ so that it is built first and destroyed last, and no handler can touch a dead
    // counter.
    std::atomic<int> hits_{0};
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
    }};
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

TEST_F(HybridWebDataReaderTest, ReadsTheBodyWhenTheHashMatches) {
    auto reader = Read("/data", MD5Helper::String2MD5("remote bytes"));
    EXPECT_TRUE(reader->Success());
    EXPECT_EQ(reader->Data(), std::vector<uint8_t>({'r', 'e', 'm', 'o', 't', 'e', ' ', 'b', 'y', 't', 'e', 's'}));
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

} // namespace
