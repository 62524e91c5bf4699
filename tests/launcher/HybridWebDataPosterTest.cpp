// The form poster against a loopback server: success, kept result codes, an answer that never comes and
// the input check.
#include "launcher/HybridWebDataPoster.h"

#include "engine/net/NetTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace ZorvaHybrid;

namespace {

// The message holds a space and an ampersand on purpose: sent unescaped, "a b&c" would be cut at
// the "&" and arrive as "a b".
engine::WebForm Form() {
    engine::WebForm form;
    form.AddField("type", "0");
    form.AddField("msg", "a b&c");
    return form;
}

class HybridWebDataPosterTest : public ::testing::Test {
protected:
    std::shared_ptr<HybridWebDataPoster> Post(const std::string& url, std::optional<engine::WebForm> form) {
        auto poster = std::make_shared<HybridWebDataPoster>(url, std::move(form), 3, 30, true);
        EXPECT_TRUE(runner_.Run(poster->Operation()));
        return poster;
    }
    std::mutex mutex_;
    std::string lastMsg_;
    std::atomic<int> hits_{0};
    nettest::Gate gate_;
    LoopbackHttpServer server_{[this](httplib::Server& s) {
        s.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            lastMsg_ = req.get_param_value("msg");
            res.set_content("ok", "text/plain");
        });
        s.Post("/broken", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.status = 500;
        });
        // Takes the post and answers only once the test has ended.
        s.Post("/never", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            gate_.Wait(std::chrono::seconds(120));
            res.set_content("too late", "text/plain");
        });
    }};
    nettest::OpenOnExit openOnExit_{gate_};
    ManualFrameRunner runner_;
};

TEST_F(HybridWebDataPosterTest, PostsTheFormAndSucceeds) {
    auto poster = Post(server_.BaseUrl() + "/report", Form());
    EXPECT_TRUE(poster->Success());
    EXPECT_EQ(poster->ResultCode(), engine::WebRequestResult::Success);
    std::lock_guard lock(mutex_);
    EXPECT_EQ(lastMsg_, "a b&c");
}

TEST_F(HybridWebDataPosterTest, HttpErrorStatusKeepsCodeThreeAfterItsAttempts) {
    auto poster = Post(server_.BaseUrl() + "/broken", Form());
    EXPECT_FALSE(poster->Success());
    EXPECT_EQ(poster->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
    EXPECT_EQ(poster->ResultCode(), engine::WebRequestResult::ProtocolError);
    // One request for each of the 3 attempts given to the constructor: an error status is retried,
    // and the code of the failure is still there afterwards.
    EXPECT_EQ(hits_.load(), 3);
}

TEST_F(HybridWebDataPosterTest, RefusedConnectionKeepsCodeTwo) {
    std::string url;
    {
        // Lives just long enough to give a port. Once the scope ends nothing listens there, so the
        // connection is refused.
        LoopbackHttpServer closed(nullptr);
        url = closed.BaseUrl() + "/report";
    }
    auto poster = Post(url, Form());
    EXPECT_FALSE(poster->Success());
    EXPECT_EQ(poster->ResultCode(), engine::WebRequestResult::ConnectionError);
}

TEST_F(HybridWebDataPosterTest, AnAnswerPastItsBoundIsADataProcessingError) {
    // "ok" is 2 bytes: within a bound of 2, past a bound of 1 (the error reports' answers are bounded so).
    for (uint64_t bound : {2u, 1u}) {
        // Built by hand because Post() takes no bound. Both rounds get the same answer from the
        // server, so the bound alone decides the result.
        auto poster = std::make_shared<HybridWebDataPoster>(server_.BaseUrl() + "/report", Form(), 3, 30, true, bound);
        ASSERT_TRUE(runner_.Run(poster->Operation()));
        EXPECT_EQ(poster->Success(), bound == 2);
        EXPECT_EQ(poster->ResultCode(), bound == 2 ? engine::WebRequestResult::Success
                                                   : engine::WebRequestResult::DataProcessingError);
    }
}

// The request's own limit is 30 s of real time; the attempt ends at the poster's Deadline on the engine
// clock all the same, and the post counts as a connection error (the error reports then move on).
TEST_F(HybridWebDataPosterTest, AnAnswerThatNeverComesEndsThePostAtItsDeadline) {
    auto poster = std::make_shared<HybridWebDataPoster>(server_.BaseUrl() + "/never", Form(), 3, 30, true);
    ASSERT_TRUE(runner_.Run(poster->Operation(), 120)) << "the post waited past its deadline";
    EXPECT_FALSE(poster->Success());
    EXPECT_EQ(poster->Error(), std::optional<std::string>("Operation failed, timeout"));
    EXPECT_EQ(poster->ResultCode(), engine::WebRequestResult::ConnectionError);
    EXPECT_LT(runner_.Clock().Now(), 31);
    EXPECT_EQ(hits_.load(), 1);
}

TEST_F(HybridWebDataPosterTest, InputCheckTexts) {
    // An empty URL ends the operation with an error text instead of leaving it waiting.
    EXPECT_EQ(Post("", Form())->Error(), std::optional<std::string>("Post data failed url is null or empty"));
    auto noForm = Post(server_.BaseUrl() + "/report", std::nullopt);
    EXPECT_EQ(noForm->Error(), std::optional<std::string>("Post data failed data is null"));
    // The check stops the post before a request is made, so the result code still has its starting
    // value, InProgress, although the operation is over. Error() is what tells this failure apart.
    EXPECT_EQ(noForm->ResultCode(), engine::WebRequestResult::InProgress);
}

} // namespace
