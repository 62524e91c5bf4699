// The timed download's bound: a body longer than the caller allows (by default kDefaultMaxBytes) stops
// the download and fails it, nothing kept, in text and in file mode; the texts made of the body, and the
// gzip form's inflating, keep the same bound, and a text past it fails the download.
#include "GzipBytes.h"
#include "PlatformTestEnvironment.h"

#include "host/platform/WebClientTimer.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace {
using ZorvaHot::Network::WebClientTimer;

class WebClientTimerBoundTest : public PlatformTest {
protected:
    // Reads the wait test once per frame until the download has ended; false when it never did.
    bool Drive(WebClientTimer& timer) {
        for (int frame = 0; frame < 8000; ++frame) {
            player.Step(1.0 / 60);
            if (!timer.KeepWaiting()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Serves the body set for a path.
    std::map<std::string, std::string> bodies;
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'b'), "application/octet-stream");
        });
        s.Get(R"(/body/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(bodies.at(req.matches[1]), "application/octet-stream");
        });
    }};
    // A text download of `body` under the bound.
    std::unique_ptr<WebClientTimer> Download(const std::string& name, std::string body, uint64_t maxBytes) {
        bodies[name] = std::move(body);
        auto timer = std::make_unique<WebClientTimer>(server.BaseUrl() + "/body/" + name, std::nullopt, 30,
                                                      true, maxBytes);
        EXPECT_TRUE(Drive(*timer));
        return timer;
    }
};

TEST_F(WebClientTimerBoundTest, ABodyPastTheCallersBoundFailsTheDownload) {
    ScratchFolder folder;
    const std::string target = (folder.Path() / "file").string();
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "text");
        std::optional<std::string> path;
        if (toFile) path = target;
        WebClientTimer over(server.BaseUrl() + "/big", path, 30, false, /*maxBytes=*/4095);
        ASSERT_TRUE(Drive(over));
        EXPECT_EQ(over.process, 0);
        ASSERT_TRUE(over.error());
        EXPECT_NE(over.error()->find("larger than"), std::string::npos) << *over.error();
        EXPECT_FALSE(over.DownloadString());
        EXPECT_FALSE(std::filesystem::exists(target));

        WebClientTimer fits(server.BaseUrl() + "/big", path, 30, false, /*maxBytes=*/4096);
        ASSERT_TRUE(Drive(fits));
        EXPECT_EQ(fits.process, 1);
        std::filesystem::remove(target);
    }
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Each malformed byte becomes the three bytes of U+FFFD: the text of a body within the bound can pass it.
// Bounds that are not a multiple of three catch a replacement counted short or checked only in steps.
TEST_F(WebClientTimerBoundTest, TheTextHasTheBoundOfTheBytes) {
    const std::string replaced = "\xEF\xBF\xBD";
    const std::string invalid(1000, '\xff');
    struct Case {
        const char* name;
        std::string body;
        uint64_t bound;
        std::optional<std::string> text; // none: past the bound
    };
    const Case cases[] = {
        {"valid", std::string(3000, 'v'), 3000, std::string(3000, 'v')},
        {"fits", invalid, 3000, Repeat(replaced, 1000)}, // exactly 3000 bytes of text
        {"over", invalid + '\xff', 3000, std::nullopt},
        {"overByOne", invalid, 2999, std::nullopt},
        {"oneMore", invalid + 'a', 3000, std::nullopt},
        {"oneMoreFits", invalid + 'a', 3001, Repeat(replaced, 1000) + 'a'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timer = Download(c.name, c.body, c.bound);
        EXPECT_FALSE(timer->DownloadString2()); // not gzip data
        if (c.text) {
            EXPECT_EQ(timer->process, 1);
            EXPECT_TRUE(timer->DownloadString() == c.text);
        } else {
            EXPECT_EQ(timer->process, 0);
            EXPECT_FALSE(timer->DownloadString());
            EXPECT_EQ(timer->error(),
                      "The downloaded text is longer than the " + std::to_string(c.bound) + " bytes allowed");
        }
    }
}

// The text of gzip data is the inflated one: past the bound (about 16 KiB of gzip stand for 16 MiB of
// text) the download fails, inflating no further, rather than end with the compressed bytes as its text.
TEST_F(WebClientTimerBoundTest, GzipWhoseTextPassesTheBoundFailsTheDownload) {
    const uint64_t bound = 1 << 20;
    const std::string emoji = "a" + Repeat("\xf0\x9f\x98\x80", 40000);
    struct Case {
        const char* name;
        std::string text;
        uint64_t bound;
    };
    const Case over[] = {
        {"bomb", std::string(16 << 20, '\0'), bound},
        // Past the bound only after its 64 KiB pieces have been decoded.
        {"cut", emoji, emoji.size() - 1},
    };
    for (const auto& c : over) {
        SCOPED_TRACE(c.name);
        auto timer = Download(c.name, Gzip(c.text), c.bound);
        EXPECT_EQ(timer->process, 0);
        EXPECT_EQ(timer->error(),
                  "The downloaded text is longer than the " + std::to_string(c.bound) + " bytes allowed");
        EXPECT_FALSE(timer->DownloadString());
        EXPECT_FALSE(timer->DownloadString2());
    }

    auto fits = Download("fits", Gzip(std::string(bound, '\0')), bound);
    EXPECT_EQ(fits->process, 1);
    ASSERT_TRUE(fits->DownloadString2());
    EXPECT_EQ(fits->DownloadString2()->size(), bound);
    EXPECT_TRUE(fits->DownloadString());

    // Four-byte characters that straddle the pieces' ends come out whole.
    auto whole = Download("whole", Gzip(emoji), emoji.size());
    EXPECT_EQ(whole->process, 1);
    EXPECT_TRUE(whole->DownloadString2() == emoji);

    // Stored blocks: the body is the text with headers, some of whose bytes are malformed as UTF-8, so at a
    // bound of the body's size the body's own text passes it while the inflated text fits. The download
    // stands for the inflated text and succeeds.
    const std::string text(5000, 't');
    const std::string storedBody = Gzip(text, /*level=*/0);
    auto stored = Download("stored", storedBody, storedBody.size());
    EXPECT_EQ(stored->process, 1);
    EXPECT_FALSE(stored->error());
    EXPECT_TRUE(stored->DownloadString2() == text);
    EXPECT_FALSE(stored->DownloadString());
}

} // namespace
