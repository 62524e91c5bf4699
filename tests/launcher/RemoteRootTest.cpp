// CDN roots as a sign-on reply names them: a root that is a local pipe is never read, and a root whose
// server takes the request and never answers is cut at the reader's deadline. Either way the update's
// manifest round ends in its retry dialog, and the network thread goes on serving everything else.
#include "engine/net/NetTestSupport.h"
#include "engine/net/WebRequest.h"
#include "launcher/Multilanguage.h"
#include "support/HybridPackageFixture.h"
#include "support/LauncherFixture.h"
#include "support/LauncherTestScreen.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

class RemoteRootTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        UseStartedGame();
        v1_ = TestPackage::Make({BytesOf("meta one")}, {BytesOf("module one")}, 1);
        ScratchFolder::Write(LocalManifest(), v1_.manifest);
        ScratchFolder::Write(LocalData(), v1_.data);
    }
    TestPackage v1_;
};

TEST_F(RemoteRootTest, APipeAndASilentServerAsRootsEndInTheManifestRoundsDialog) {
    ScratchFolder scratch;
    nettest::Fifo fifo(scratch.Path() / "fifo");
    nettest::Gate gate;
    LoopbackHttpServer server([&gate](httplib::Server& s) {
        s.Get("/ok",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        s.Get(R"(/silent/.*)", [&gate](const httplib::Request&, httplib::Response& res) {
            gate.Wait(std::chrono::seconds(120));
            res.status = 404;
        });
    });
    nettest::OpenOnExit openOnExit{gate};

    LauncherTestScreen screen;
    // The launcher adds the package folder to each root: after "#" it is no part of the pipe's path.
    HybridStartTestAccess::SetRemoteDataRoots(screen.Launcher(),
                                              {"file://" + fifo.Path() + "#", server.BaseUrl() + "/silent/"});
    HybridStartTestAccess::SetLocalManifest(screen.Launcher(), v1_.record);
    auto log = screen.Record(runner_.Player());
    log->pressRetry = false;
    runner_.Start(HybridStartTestAccess::UpdateHybridData(screen.Launcher()));
    // Three readers of 30 s each at most, taking the roots in turn.
    ASSERT_TRUE(runner_.Player().RunUntil([&] { return !log->dialogs.empty(); }, 300));
    EXPECT_EQ(log->dialogs[0],
              "[HT-004] read secondary m failed\n" + Multilanguage::GetString("ClientError"));
    EXPECT_LT(runner_.Clock().Now(), 100);

    auto other = engine::WebRequest::Get(server.BaseUrl() + "/ok");
    other.Send();
    ASSERT_TRUE(nettest::WaitUntil([&] { return other.IsDone(); })) << "the network thread is held";
    EXPECT_EQ(other.Text(), "ok");
}

} // namespace
