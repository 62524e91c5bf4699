// The player killed with SIGKILL at many points of a first start (during the repair from the packaged
// copy, during the downloads, around the saves of the manifest and the data), then started again: every
// restart enters the game with a local data file that matches its manifest's HashOut. The states that a
// kill in the middle of a save leaves (a cut or empty manifest, cut data, a new manifest over old data)
// are also laid out directly, since a kill lands inside a write only by luck.
#include "base/MD5Helper.h"
#include "support/ChildProcess.h"
#include "support/FaultyServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kBin = ZORVA_BINARY_DIR;
const std::string kPlayer = kBin + "/apps/hybrid-player/hybrid-player";
const std::string kPack = kBin + "/apps/hybrid-pack/hybrid-pack";
const std::string kPackagePath = "csharp_res/android/sample/";

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteText(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class CrashConsistencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample_ = new ScratchFolder();
        const std::string cmd = std::string(ZORVA_SOURCE_DIR) + "/apps/sample/make_sample.sh '" + kBin + "' '" +
                                sample_->Path().string() + "' >/dev/null";
        sampleMade_ = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sampleMade_) << "make_sample.sh failed";
        server_ = std::make_unique<FaultyServer>(Cdn());
        const fs::path path = App() / "Resources/RuntimeData.json";
        nlohmann::json settings = nlohmann::json::parse(ReadText(path));
        settings["_serverSSOUrls"] = {server_->BaseUrl()};
        std::ofstream(path) << settings.dump(2);
    }

    static fs::path App() { return sample_->Path() / "app"; }
    static fs::path Cdn() { return sample_->Path() / "cdn"; }
    static fs::path CdnFile(const std::string& name) { return Cdn() / kPackagePath / name; }

    std::unique_ptr<ChildProcess> Start() {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{kPlayer, "--app", App().string(), "--data", data_.Path().string(), "--press",
                                     "first", "--timeout", "60", "--clock-rate", "10"},
            ChildProcess::Stderr::WithStdout);
    }
    void ClearData() {
        for (const auto& e : fs::directory_iterator(data_.Path())) fs::remove_all(e.path());
    }
    std::string HashOutOf(const fs::path& manifest) {
        ChildProcess pack({kPack, "--settings", (App() / "Resources/BuildSettings.json").string(), "inspect",
                           manifest.string()},
                          ChildProcess::Stderr::WithStdout);
        pack.Wait(std::chrono::seconds(20));
        std::string out;
        for (const auto& l : pack.Lines()) out += l;
        auto record = nlohmann::json::parse(out, nullptr, false);
        return record.is_object() && record["HashOut"].is_string() ? record["HashOut"].get<std::string>() : "";
    }
    // A start to its end enters the game, with the remote version in place as a consistent pair.
    void ExpectRestartEndsConsistent(const std::string& where) {
        SCOPED_TRACE(where);
        auto player = Start();
        const int code = player->Wait(std::chrono::seconds(90));
        std::string out;
        for (const auto& l : player->Lines()) out += l + "\n";
        ASSERT_EQ(code, 0) << out;
        const fs::path manifest = data_ / "sample_cli", data = data_ / "sample_cld";
        ASSERT_TRUE(fs::exists(manifest) && fs::exists(data));
        EXPECT_EQ(HashOutOf(manifest), MD5Helper::File2MD5(data.string()));
        EXPECT_EQ(ReadText(manifest), ReadText(CdnFile("m")));
        EXPECT_EQ(ReadText(data), ReadText(CdnFile("h")));
    }

    static inline ScratchFolder* sample_ = nullptr;
    static inline bool sampleMade_ = false;
    ScratchFolder data_;
    std::unique_ptr<FaultyServer> server_;
};

TEST_F(CrashConsistencyTest, AKillAfterAnyProgressLineIsRepairedByTheNextStart) {
    // Slow CDN answers widen the download windows.
    server_->Cdn(FaultyServer::Fault::Slow, "", -1, 0.3);
    for (int n = 1; n <= 14; ++n) {
        ClearData();
        {
            auto player = Start();
            int seen = 0;
            while (seen < n) {
                auto line = player->ReadLine(std::chrono::seconds(60));
                ASSERT_TRUE(line) << "the player ended before progress line " << n;
                seen += line->rfind("progress ", 0) == 0;
                if (line->rfind("initial scene active", 0) == 0) break;
            }
            player->Kill(SIGKILL);
        }
        ExpectRestartEndsConsistent("killed after progress line " + std::to_string(n));
    }
}

TEST_F(CrashConsistencyTest, AKillAroundTheSavesIsRepairedByTheNextStart) {
    // "Preparing resource" comes right before the manifest is saved, then the data; a kill a few
    // milliseconds later lands before, between or after the two saves.
    int betweenSaves = 0;
    for (int delayMs : {0, 1, 2, 4, 8, 12, 16, 24, 32, 48, 64, 100}) {
        ClearData();
        {
            auto player = Start();
            for (;;) {
                auto line = player->ReadLine(std::chrono::seconds(60));
                ASSERT_TRUE(line) << "no \"Preparing resource\" line";
                if (line->find("Preparing resource") != std::string::npos) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            player->Kill(SIGKILL);
        }
        const bool newManifest = ReadText(data_ / "sample_cli") == ReadText(CdnFile("m"));
        const bool newData = ReadText(data_ / "sample_cld") == ReadText(CdnFile("h"));
        betweenSaves += newManifest && !newData;
        ExpectRestartEndsConsistent("killed " + std::to_string(delayMs) + " ms after \"Preparing resource\"");
    }
    RecordProperty("killsBetweenTheSaves", betweenSaves);
}

TEST_F(CrashConsistencyTest, TheStatesACutSaveLeavesAreRepairedByTheNextStart) {
    const std::string packagedM = ReadText(App() / "StreamingAssets/__zrvm");
    const std::string packagedH = ReadText(App() / "StreamingAssets/__zrvh");
    const std::string remoteM = ReadText(CdnFile("m"));
    const std::string remoteH = ReadText(CdnFile("h"));
    struct Case {
        const char* name;
        std::string manifest, data;
    };
    const Case cases[] = {
        {"new manifest over the old data", remoteM, packagedH},
        {"manifest cut in its save", remoteM.substr(0, remoteM.size() / 2), packagedH},
        {"manifest emptied by its save", "", packagedH},
        {"manifest cut at a cipher block", remoteM.substr(0, remoteM.size() / 32 * 16), packagedH},
        {"data cut in its save", remoteM, remoteH.substr(0, remoteH.size() / 2)},
        {"data emptied by its save", remoteM, ""},
        {"old manifest over cut data", packagedM, packagedH.substr(0, packagedH.size() / 3)},
    };
    for (const auto& c : cases) {
        ClearData();
        WriteText(data_ / "sample_cli", c.manifest);
        WriteText(data_ / "sample_cld", c.data);
        ExpectRestartEndsConsistent(c.name);
    }
}

} // namespace
