#include "GzipBytes.h"
#include "PlatformTestEnvironment.h"

#include "engine/core/Time.h"
#include "host/platform/HttpContentDecompressing.h"
#include "host/platform/WebClientTimer.h"
#include "support/LoopbackHttpServer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {
using ZorvaHot::Network::HttpContentDecompressing;
using ZorvaHot::Network::WebClientTimer;

void Sleep1ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The files beside `target` named as its temporary: the target's name, ".tmp." and a decimal number.
std::vector<std::string> TemporariesOf(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string prefix = path.filename().string() + ".tmp.";
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

class WebClientTimerTest : public PlatformTest {
protected:
    ~WebClientTimerTest() override {
        // Runs before the members are destroyed, so a /slow handler that is still waiting can
        // finish while the server shuts down.
        release = true;
        // The time scale is global and would carry over into later tests.
        engine::Time::SetTimeScale(1);
    }

    // Reads the wait test once per frame, as the engine does, pausing briefly so that the network
    // progresses while the manual clock stands still; gives the number of frames the wait lasted.
    int Drive(WebClientTimer& timer, double dt = 1.0 / 60, int maxFrames = 8000) {
        for (int frame = 1; frame <= maxFrames; ++frame) {
            player.Step(dt);
            if (!timer.KeepWaiting()) return frame;
            Sleep1ms();
        }
        // Means the timer was still waiting after maxFrames, which some tests expect.
        return -1;
    }

    std::atomic<bool> release{false};
    std::atomic<bool> halfSent{false};
    LoopbackHttpServer server{[this](httplib::Server& s) {
        s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello world", "text/plain");
        });
        s.Get("/gzip", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Accept-Encoding") != "gzip") {
                res.status = 400;
                return;
            }
            res.set_content(Gzip("compressed text"), "application/octet-stream");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // Sends half of the body, then waits until the test releases it.
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 sink.write("first half;", 11);
                                                 halfSent = true;
                                                 for (int i = 0; i < 5000 && !release; ++i)
                                                     Sleep1ms();
                                                 sink.write("second half", 11);
                                                 sink.done();
                                                 return true;
                                             });
        });
    }};
};

TEST_F(WebClientTimerTest, PlainTextArrivesAsTheFirstTextOnly) {
    WebClientTimer timer(server.BaseUrl() + "/plain", std::nullopt, 30);
    EXPECT_GT(Drive(timer), 0);
    EXPECT_EQ(timer.process, 1);
    EXPECT_FALSE(timer.error());
    EXPECT_EQ(timer.DownloadString(), "hello world");
    // The second text is filled only by decompression, so it stays absent here.
    EXPECT_FALSE(timer.DownloadString2());
    EXPECT_FALSE(timer.KeepWaiting()); // every later read too
}

TEST_F(WebClientTimerTest, GzipTextIsDecompressedIntoTheSecondText) {
    WebClientTimer timer(server.BaseUrl() + "/gzip", std::nullopt, 30, /*requestGzip=*/true);
    ASSERT_GT(Drive(timer), 0);
    EXPECT_EQ(timer.process, 1);
    EXPECT_EQ(timer.DownloadString2(), "compressed text");
    ASSERT_TRUE(timer.DownloadString());
    EXPECT_NE(*timer.DownloadString(), "compressed text"); // the raw bytes as UTF-8
}

TEST_F(WebClientTimerTest, RoutineWaitsOnTheTimer) {
    auto timer = std::make_shared<WebClientTimer>(server.BaseUrl() + "/plain", std::nullopt, 30);
    bool done = false;
    // The lambda captures nothing on purpose: the temporary closure is gone after this statement,
    // while parameters live on in the coroutine's frame. The flag is passed by reference, so it
    // must outlive the routine.
    player.StartRoutine([](std::shared_ptr<WebClientTimer> t, bool& d) -> engine::Routine {
        co_await t;
        d = true;
    }(timer, done));
    ASSERT_TRUE(player.RunUntil([&] { return done; }, 300));
    EXPECT_EQ(timer->DownloadString(), "hello world");
}

TEST_F(WebClientTimerTest, FailuresLandInProcessAndError) {
    WebClientTimer missing(server.BaseUrl() + "/missing", std::nullopt, 30);
    ASSERT_GT(Drive(missing), 0);
    EXPECT_EQ(missing.process, 0);
    ASSERT_TRUE(missing.error());
    EXPECT_NE(missing.error()->find("404"), std::string::npos);

    // A malformed address does not throw from the constructor; it shows up through the wait like a
    // failed download.
    WebClientTimer malformed("::not a url::", std::nullopt, 30);
    ASSERT_GT(Drive(malformed), 0);
    EXPECT_EQ(malformed.process, 0);
    EXPECT_TRUE(malformed.error());
}

TEST_F(WebClientTimerTest, TimeLimitCountsScaledFrameTimeAndCancels) {
    const std::string target = folder / "data/cut.bin";
    ScratchFolder::Write(target, {'o', 'l', 'd'});
    // Text mode, then file mode: each has its own cancel text.
    for (const auto& [path, cancelText] :
         {std::pair<std::optional<std::string>, std::string>{std::nullopt, "DownLoad Cancel String"},
          {target, "DownLoad Cancel : " + target}}) {
        SCOPED_TRACE(cancelText);
        halfSent = false;
        WebClientTimer timer(server.BaseUrl() + "/slow", path, 2);
        EXPECT_EQ(Drive(timer, /*dt=*/0.5), 5); // 0.5, 1.0, 1.5, 2.0 are not above the limit; 2.5 is
        EXPECT_EQ(timer.process, 0);
        ASSERT_TRUE(timer.error());
        // The cancelled download may report later; its text then replaces "timeout".
        EXPECT_TRUE(*timer.error() == "timeout" || *timer.error() == cancelText) << *timer.error();
        for (int i = 0; i < 8000 && timer.error() != cancelText; ++i)
            Sleep1ms();
        EXPECT_EQ(timer.error(), cancelText);
        EXPECT_EQ(timer.process, 0);
    }
    EXPECT_EQ(ScratchFolder::Read(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(WebClientTimerTest, LimitsAtOrBelowZeroEndAtTheFirstFrameWithTimeAndTimeScaleZeroNeverEnds) {
    for (float limit : {-1.0f, 0.0f}) {
        WebClientTimer expired(server.BaseUrl() + "/slow", std::nullopt, limit);
        // The first frame brings 1/60 of a second, which is already above 0 and above -1.
        EXPECT_EQ(Drive(expired), 1) << limit;
        EXPECT_EQ(expired.process, 0);
        EXPECT_EQ(expired.error(), "timeout");
    }
    // A limit of 0 has not passed while the frames bring no scaled time.
    WebClientTimer still(server.BaseUrl() + "/slow", std::nullopt, 0);
    // -1 means still waiting: twenty frames of zero length add up to 0, which is not above the
    // limit of 0.
    EXPECT_EQ(Drive(still, /*dt=*/0, /*maxFrames=*/20), -1);
    EXPECT_EQ(Drive(still), 1);
    EXPECT_EQ(still.error(), "timeout");

    // With a scale of 0, even twenty frames of a full second add nothing, so the limit of 0.1 is
    // not reached. Releasing the body then lets the download succeed.
    engine::Time::SetTimeScale(0);
    WebClientTimer frozen(server.BaseUrl() + "/slow", std::nullopt, 0.1f);
    EXPECT_EQ(Drive(frozen, 1.0, /*maxFrames=*/20), -1);
    release = true;
    EXPECT_GT(Drive(frozen), 0);
    EXPECT_EQ(frozen.process, 1);
    EXPECT_EQ(frozen.DownloadString(), "first half;second half");
}

// The old target cannot be removed (a folder with a file in it): the download is not over, so the wait
// ends at the time limit with "timeout" and the temporary file stays.
TEST_F(WebClientTimerTest, AFailedReplaceOfTheTargetEndsAtTheTimeLimit) {
    const std::string target = folder / "data/busy";
    ScratchFolder::Write(target + "/inside.bin", {'x'});
    WebClientTimer timer(server.BaseUrl() + "/plain", target, 2);
    std::vector<std::string> temps;
    for (int i = 0; i < 8000 && !(temps.size() == 1 && std::filesystem::file_size(temps[0]) == 11); ++i) {
        player.Step(0);
        ASSERT_TRUE(timer.KeepWaiting());
        Sleep1ms();
        temps = TemporariesOf(target);
    }
    ASSERT_EQ(temps.size(), 1u);
    const std::string temp = temps[0];
    EXPECT_EQ(Drive(timer, /*dt=*/0, /*maxFrames=*/200), -1); // the handler has run by now, and left it open
    EXPECT_EQ(Drive(timer, /*dt=*/0.5), 5);
    EXPECT_EQ(timer.process, 0);
    EXPECT_EQ(timer.error(), "timeout");
    auto body = ScratchFolder::Read(temp);
    EXPECT_EQ(std::string(body.begin(), body.end()), "hello world");
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(WebClientTimerTest, FileIsReplacedOnlyAfterTheWholeDownload) {
    std::string target = folder / "data/res.bin";
    ScratchFolder::Write(target, {'o', 'l', 'd'});
    WebClientTimer timer(server.BaseUrl() + "/slow", target, 30);
    for (int i = 0; i < 8000 && !(halfSent && TemporariesOf(target).size() == 1); ++i) {
        player.Step();
        ASSERT_TRUE(timer.KeepWaiting());
        Sleep1ms();
    }
    ASSERT_TRUE(halfSent);
    EXPECT_EQ(TemporariesOf(target).size(), 1u); // the body goes there meanwhile
    EXPECT_EQ(ScratchFolder::Read(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    release = true;
    ASSERT_GT(Drive(timer), 0);
    EXPECT_EQ(timer.process, 1);
    auto got = ScratchFolder::Read(target);
    EXPECT_EQ(std::string(got.begin(), got.end()), "first half;second half");
    EXPECT_TRUE(TemporariesOf(target).empty());
}

TEST_F(WebClientTimerTest, FailedFileDownloadLeavesTheTargetAsItWas) {
    std::string target = folder / "data/keep.bin";
    ScratchFolder::Write(target, {'k'});
    WebClientTimer timer(server.BaseUrl() + "/missing", target, 30);
    ASSERT_GT(Drive(timer), 0);
    EXPECT_EQ(timer.process, 0);
    EXPECT_EQ(ScratchFolder::Read(target), std::vector<uint8_t>{'k'});
}

// Every member of a multi-member stream, in order; data that is not gzip or is cut short raises.
TEST(HttpContentDecompressingTest, InflatesEveryMemberAndRejectsOtherData) {
    auto inflate = [](const std::string& gzip) {
        std::string out;
        const bool whole = HttpContentDecompressing::InflateGzip(
            {gzip.begin(), gzip.end()}, [&out](const uint8_t* data, size_t size) {
                out.append(reinterpret_cast<const char*>(data), size);
                return true;
            });
        EXPECT_TRUE(whole);
        return out;
    };
    EXPECT_EQ(inflate(Gzip("ab") + Gzip("cd")), "abcd");
    std::string cut = Gzip("some text to cut short");
    cut.resize(cut.size() - 6);
    for (const std::string& bad : {std::string("plain"), std::string(), cut})
        EXPECT_THROW(inflate(bad), engine::FormatException);
}

// A sink that refuses ends the inflating at once: a kilobyte of gzip that stands for a mebibyte is not
// inflated further.
TEST(HttpContentDecompressingTest, ASinkThatRefusesStopsTheInflating) {
    const std::string zeros = Gzip(std::string(1 << 20, '\0'));
    size_t calls = 0;
    size_t bytes = 0;
    EXPECT_FALSE(
        HttpContentDecompressing::InflateGzip({zeros.begin(), zeros.end()}, [&](const uint8_t*, size_t size) {
            ++calls;
            bytes += size;
            return false;
        }));
    EXPECT_EQ(calls, 1u);
    EXPECT_LT(bytes, size_t{1} << 20);
}

} // namespace
