// The whole start with the real programs: hybrid-player against hybrid-devserver serving the sample
// application's CDN (version 2 by patch over the packaged version 1).
#include "base/MD5Helper.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// The two paths below are built from this one. Constants in one file are initialised from top to
// bottom, so it must stay first.
const std::string kBin = ZORVA_BINARY_DIR;
const std::string kPlayer = kBin + "/apps/hybrid-player/hybrid-player";
const std::string kServer = kBin + "/apps/hybrid-devserver/hybrid-devserver";

// Maps each text key to its English wording, taken from rows of key and text. The tests look up
// dialog texts here, so a changed wording in the sample needs no change in them.
std::map<std::string, std::string> EnglishTexts() {
    std::ifstream in(std::string(ZORVA_SOURCE_DIR) + "/apps/sample/Resources/Text/string_en.json");
    std::map<std::string, std::string> texts;
    for (const auto& row : nlohmann::json::parse(in)) texts[row[0]] = row[1];
    return texts;
}

class HybridPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample_ = new ScratchFolder();
        // The quotes keep paths with spaces as single arguments of the shell command.
        const std::string cmd = std::string(ZORVA_SOURCE_DIR) + "/apps/sample/make_sample.sh '" + kBin + "' '" +
                                sample_->Path().string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }

    // Starts the server and points the settings asset's SSO list at it.
    void Serve(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {kServer, "--cdn", Cdn(), "--port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server_ = std::make_unique<ChildProcess>(argv);
        auto url = server_->ReadLine();
        ASSERT_TRUE(url && url->rfind("http://127.0.0.1:", 0) == 0);
        const std::string path = App() + "/Resources/RuntimeData.json";
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(path));
        settings["_serverSSOUrls"] = {*url};
        std::ofstream(path) << settings.dump(2);
    }
    // Runs the player to its end; its stdout lines are in player_. With `faults` the sample game throws from
    // its first Update and its OnDestroy.
    int Play(std::vector<std::string> extra, bool faults = false) {
        if (faults) ::setenv("ZORVA_SAMPLE_FAULTS", "1", 1);
        else ::unsetenv("ZORVA_SAMPLE_FAULTS");
        std::vector<std::string> argv = {kPlayer, "--app", App(), "--data", data_.Path().string(), "--timeout", "20",
                                         "--clock-rate", "10"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        player_ = std::make_unique<ChildProcess>(argv, ChildProcess::Stderr::WithStdout); // the engine log too
        const int status = player_->Wait();
        ::unsetenv("ZORVA_SAMPLE_FAULTS");
        return status;
    }
    std::vector<std::string> Lines(const std::string& prefix) const { return Matching(player_->Lines(), prefix); }
    static std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    static std::string App() { return (sample_->Path() / "app").string(); }
    static std::string Cdn() { return (sample_->Path() / "cdn").string(); }
    static std::string CdnFile(const std::string& name) { return Cdn() + "/csharp_res/android/sample/" + name; }

    static inline ScratchFolder* sample_ = nullptr;
    // Two Play calls in one test share this folder, so the second start finds what the first one
    // stored.
    ScratchFolder data_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> player_;
};

TEST_F(HybridPlayerTest, AFirstStartPatchesThePackageAndEntersTheGame) {
    Serve();
    ASSERT_EQ(Play({}), 0);
    // Game code that does not fail gives no exception line.
    EXPECT_TRUE(Lines("Exception:").empty());
    const std::vector<std::string> table = {
        "progress 0.02 Check connectivity",      "progress 0.05 Test sso",
        "progress 0.08 Get update location",     "progress 0.1 Checking config",
        "progress 0.15 Preparing config",        "progress 0.2 Checking resource",
        "progress 0.3 Checking resource",        "progress 0.4 Checking resource",
        "progress 0.45 Applying resource change", "progress 0.5 Applying resource change",
        "progress 0.55 Applying resource change", "progress 0.6 Applying resource change",
        "progress 0.65 Refreshing resource",      "progress 0.8 Preparing resource",
        "progress 0.9 Almost done",               "progress 0.95 Almost done"};
    EXPECT_EQ(Lines("progress "), table);
    EXPECT_EQ(Lines("game running").size(), 1u);
    // Both code modules of the package ran, once each, in the package's order.
    const auto modules = Lines("sample ");
    EXPECT_EQ(modules, (std::vector<std::string>{"sample game: code module loaded", "sample shop: code module loaded"}));
    EXPECT_TRUE(Lines("dialog:").empty());
    EXPECT_EQ(ScratchFolder::Read(data_ / "sample_cli"), ScratchFolder::Read(CdnFile("m")));
    EXPECT_EQ(ScratchFolder::Read(data_ / "sample_cld"), ScratchFolder::Read(CdnFile("h")));

    // The next start finds the local copy current: no patch, straight to the load.
    ASSERT_EQ(Play({}), 0);
    std::vector<std::string> current(table.begin(), table.begin() + 6); // up to "Checking resource" 0.2
    current.insert(current.end(), table.end() - 2, table.end());
    EXPECT_EQ(Lines("progress "), current);
}

TEST_F(HybridPlayerTest, ARestartEntersTheGameAgainWithoutLoadingThePackageTwice) {
    Serve();
    ASSERT_EQ(Play({"--restart", "1"}, /*faults=*/true), 0);
    EXPECT_EQ(Lines("initial scene active").size(), 2u);
    EXPECT_EQ(Lines("game running").size(), 2u);
    EXPECT_EQ(Lines("sample game: code module loaded").size(), 1u);
    // The game's code threw in its first Update and its OnDestroy, each time it ran: logged, and no more.
    EXPECT_EQ(Lines("Exception: InvalidOperationException: sample game: update failed").size(), 2u);
    EXPECT_EQ(Lines("Exception: InvalidOperationException: sample game: destroy failed").size(), 2u);
    const auto& lines = player_->Lines();
    auto restart = std::find(lines.begin(), lines.end(), "restart");
    ASSERT_NE(restart, lines.end());
    // After the restart the launcher stops at "Get update location".
    EXPECT_EQ(Matching({restart, lines.end()}, "progress "),
              (std::vector<std::string>{"progress 0.02 Check connectivity", "progress 0.05 Test sso",
                                        "progress 0.08 Get update location"}));
}

TEST_F(HybridPlayerTest, NoNetworkShowsItsDialogUntilTheNetworkComesBack) {
    Serve();
    // No button press is passed, so the game can be reached only because the player goes on by
    // itself once the offline time is over.
    ASSERT_EQ(Play({"--offline", "1.5"}), 0);
    const auto texts = EnglishTexts();
    const auto dialogs = Lines("dialog:");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find(texts.at("connect_not_reachable")), std::string::npos) << dialogs[0];
    EXPECT_NE(dialogs[0].find("[1] " + texts.at("TryAgain")), std::string::npos);
    EXPECT_EQ(Lines("game running").size(), 1u);
}

TEST_F(HybridPlayerTest, FailingProbesShowTheSsoDialogAgainAfterEachThreeRounds) {
    Serve({"--probe-fail"});
    // The first button is TryAgain, so each press starts new probes that fail again. The game is
    // not reached, and the run must end with code 3 instead of 0.
    EXPECT_EQ(Play({"--press", "first", "--timeout", "4", "--clock-rate", "20"}), 3);
    const auto texts = EnglishTexts();
    const auto dialogs = Lines("dialog:");
    // The second dialog proves that the retry ran. How many follow depends on timing, so there is
    // no exact count.
    ASSERT_GE(dialogs.size(), 2u);
    for (const auto& d : dialogs) {
        EXPECT_NE(d.find(texts.at("connect_fail")), std::string::npos) << d;
        EXPECT_NE(d.find("[1] " + texts.at("TryAgain") + " [2] " + texts.at("leave_game")), std::string::npos) << d;
    }
    EXPECT_TRUE(Lines("game running").empty());
}

} // namespace
