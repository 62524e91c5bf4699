// The timed download's bound: a body longer than the caller allows (by default kDefaultMaxBytes) stops
// the download and fails it, nothing kept, in text and in file mode.
#include "PlatformTestEnvironment.h"

#include "host/platform/WebClientTimer.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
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
    LoopbackHttpServer server{[](httplib::Server& s) {
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'b'), "application/octet-stream");
        });
    }};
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

} // namespace
