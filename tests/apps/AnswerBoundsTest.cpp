// The real player against a server whose answers never end: each answer the launcher reads is cut off at
// its bound (long before the server's own cap), the step shows its retry dialog, and once the server
// answers again the game is entered.
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string kBin = ZORVA_BINARY_DIR;
const std::string kPlayer = kBin + "/apps/hybrid-player/hybrid-player";
const std::string kServer = kBin + "/apps/hybrid-devserver/hybrid-devserver";
// The server's cap of one endless answer, MiB; a client without a bound would take all of it.
const std::string kCapMiB = "48";
const unsigned long long kCapBytes = 48ull << 20;

struct Case {
    const char* answer; // as hybrid-devserver's --endless names it
    const char* dialog; // what the player shows while the answers never end
    int count;          // endless answers before the server answers again: more than one round reads
    bool withoutPatch;  // the CDN offers no patch, so the full data is read
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.answer; }

class AnswerBoundsTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        sample_ = new ScratchFolder();
        const std::string cmd = std::string(ZORVA_SOURCE_DIR) + "/apps/sample/make_sample.sh '" + kBin + "' '" +
                                sample_->Path().string() + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    static inline ScratchFolder* sample_ = nullptr;
};

TEST_P(AnswerBoundsTest, AnEndlessAnswerIsCutAtItsBoundAndShowsTheStepsDialog) {
    const Case& c = GetParam();
    ScratchFolder work, data;
    fs::copy(sample_->Path(), work.Path(), fs::copy_options::recursive);
    if (c.withoutPatch) std::ofstream(work.Path() / "cdn/csharp_res/android/sample/patch/__list").close();

    ChildProcess server({kServer, "--cdn", (work.Path() / "cdn").string(), "--port", "0", "--endless",
                         std::string(c.answer) + ":" + std::to_string(c.count), "--endless-cap", kCapMiB});
    auto url = server.ReadLine();
    ASSERT_TRUE(url && url->rfind("http://127.0.0.1:", 0) == 0);
    const fs::path settingsPath = work.Path() / "app/Resources/RuntimeData.json";
    nlohmann::json settings = nlohmann::json::parse(std::ifstream(settingsPath));
    settings["_serverSSOUrls"] = {*url};
    std::ofstream(settingsPath) << settings.dump(2);

    ChildProcess player({kPlayer, "--app", (work.Path() / "app").string(), "--data", data.Path().string(), "--press",
                         "first", "--timeout", "60", "--clock-rate", "10"},
                        ChildProcess::Stderr::WithStdout);
    EXPECT_EQ(player.Wait(), 0);
    server.Wait(std::chrono::milliseconds(300));

    std::string output;
    size_t dialogs = 0;
    for (const auto& l : player.Lines()) {
        output += l + "\n";
        dialogs += l.rfind("dialog:", 0) == 0 && l.find(c.dialog) != std::string::npos;
    }
    EXPECT_GE(dialogs, 1u) << output;
    // A retry dialog's report goes out once a probe has passed (the probe's own dialog sends none).
    const std::string failText = std::string(c.dialog).rfind("[HT-", 0) == 0 ? c.dialog : "";
    if (!failText.empty()) {
        size_t reports = 0;
        for (const auto& l : server.Lines())
            reports += l.rfind("error report: ", 0) == 0 && l.find(failText) != std::string::npos;
        EXPECT_GE(reports, 1u);
    }
    size_t cut = 0;
    const std::string prefix = std::string("endless ") + c.answer + " sent ";
    for (const auto& l : server.Lines()) {
        if (l.rfind(prefix, 0) != 0) continue;
        ++cut;
        EXPECT_LT(std::stoull(l.substr(prefix.size())), kCapBytes) << l;
    }
    EXPECT_EQ(cut, static_cast<size_t>(c.count));
    EXPECT_NE(output.find("initial scene active"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerBoundsTest,
    // A probe round reads once per SSO URL, an exchange round up to 18 times, an update step's round 9.
    ::testing::Values(Case{"probe", "Unable to connect to the server", 4, false},
                      Case{"sso", "[HT-001] query sso failed", 20, false},
                      Case{"m", "[HT-004] read secondary m failed", 10, false},
                      Case{"list", "[HT-006] read part2 p list failed", 10, false},
                      Case{"patch", "[HT-007] read part2 p failed", 10, false},
                      Case{"h", "[HT-011] read part2 h failed", 10, true}),
    [](const auto& info) { return std::string(info.param.answer); });

} // namespace
