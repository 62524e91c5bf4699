// The real player against a loopback SSO and CDN server with one fault switched on per case: while the
// fault lasts the launcher keeps retrying through its dialogs, once it clears the launcher enters the game,
// and the local package files are never left inconsistent. The log is switched on throughout, and the auth
// key never reaches the log file or the player's output.
#include "base/MD5Helper.h"
#include "support/ChildProcess.h"
#include "support/FaultyServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Fault = FaultyServer::Fault;
using SsoFault = FaultyServer::SsoFault;

const std::string kBin = ZORVA_BINARY_DIR;
const std::string kPlayer = kBin + "/apps/hybrid-player/hybrid-player";
const std::string kPack = kBin + "/apps/hybrid-pack/hybrid-pack";
const std::string kSecretKey = "AUTHKEY-fault-matrix-0c7d";
const std::string kPackagePath = "csharp_res/android/sample/";

// The sample application and its CDN, made once per test program by the sample's script.
class SampleFolders {
public:
    static SampleFolders& Get() {
        static SampleFolders s;
        return s;
    }
    fs::path App() const { return root_.Path() / "app"; }
    fs::path Cdn() const { return root_.Path() / "cdn"; }
    bool Ok() const { return ok_; }

private:
    SampleFolders() {
        const std::string cmd = std::string(ZORVA_SOURCE_DIR) + "/apps/sample/make_sample.sh '" + kBin + "' '" +
                                root_.Path().string() + "' >/dev/null";
        ok_ = std::system(cmd.c_str()) == 0;
    }
    ScratchFolder root_;
    bool ok_ = false;
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One output line of a program run to its end.
std::string RunPack(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kPack, "--settings", (SampleFolders::Get().App() / "Resources/BuildSettings.json").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess pack(argv);
    pack.Wait();
    std::string out;
    for (const auto& l : pack.Lines()) out += l;
    return out;
}

class FaultMatrixTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SampleFolders::Get().Ok()) << "make_sample.sh failed";
        server_ = std::make_unique<FaultyServer>(SampleFolders::Get().Cdn());
        server_->SetIdentity(kSecretKey, 31337);
        server_->SetReplyExtra({{"open_log", true}});
        const fs::path path = SampleFolders::Get().App() / "Resources/RuntimeData.json";
        nlohmann::json settings = nlohmann::json::parse(ReadText(path));
        settings["_serverSSOUrls"] = {server_->BaseUrl()};
        std::ofstream(path) << settings.dump(2);
    }

    // Runs the player pressing the first button of every dialog; its exit code.
    int Play(double timeoutSeconds) {
        player_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kPlayer, "--app", SampleFolders::Get().App().string(), "--data",
                                     data_.Path().string(), "--press", "first", "--timeout",
                                     std::to_string(timeoutSeconds), "--clock-rate", "10"},
            ChildProcess::Stderr::WithStdout);
        return player_->Wait();
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const auto& l : player_->Lines()) n += l.find(part) != std::string::npos;
        return n;
    }
    std::string Output() const {
        std::string all;
        for (const auto& l : player_->Lines()) all += l + "\n";
        return all;
    }

    // The local data file's MD5 equals the HashOut of the local manifest; with `expected`, it is that hash.
    void ExpectConsistent(const std::optional<std::string>& expected = std::nullopt) {
        const fs::path manifest = data_ / "sample_cli", data = data_ / "sample_cld";
        ASSERT_TRUE(fs::exists(manifest) && fs::exists(data)) << Output();
        auto record = nlohmann::json::parse(RunPack({"inspect", manifest.string()}), nullptr, false);
        ASSERT_TRUE(record.is_object() && record["HashOut"].is_string());
        EXPECT_EQ(record["HashOut"].get<std::string>(), MD5Helper::File2MD5(data.string()));
        if (expected) {
            EXPECT_EQ(record["HashOut"].get<std::string>(), *expected);
        }
    }
    void ExpectNoSecretLogged() {
        EXPECT_EQ(Output().find(kSecretKey), std::string::npos);
        ASSERT_TRUE(fs::exists(data_ / "_LOG.log")) << "the reply's open_log switches the log on";
        EXPECT_EQ(ReadText(data_ / "_LOG.log").find(kSecretKey), std::string::npos);
    }

    static std::string RemoteHash() {
        auto record = nlohmann::json::parse(RunPack({"inspect", (SampleFolders::Get().Cdn() / kPackagePath / "m").string()}));
        return record["HashOut"];
    }
    // The file name of the patch that the CDN's list offers (the packaged version's HashOut).
    static std::string PatchName() {
        const std::string list = ReadText(SampleFolders::Get().Cdn() / kPackagePath / "patch/__list");
        return list.substr(0, list.find("@-@"));
    }

    ScratchFolder data_;
    std::unique_ptr<FaultyServer> server_;
    std::unique_ptr<ChildProcess> player_;
};

struct Case {
    const char* name;
    std::function<void(FaultyServer&)> fault;
    const char* dialog; // the failure text shown while the fault lasts; none when no round fails
};

TEST_F(FaultMatrixTest, EachFaultIsRetriedUntilItClearsAndLeavesThePackageConsistent) {
    const std::string patch = "patch/" + PatchName();
    const Case cases[] = {
        {"a dead root before the live one",
         [](FaultyServer& s) { s.SetCdnRoots({FaultyServer::DeadRoot(), s.BaseUrl()}); }, nullptr},
        {"HTTP 500 for the manifest for a while",
         [](FaultyServer& s) { s.Cdn(Fault::Status500, "/m", 12); }, "[HT-004] read secondary m failed"},
        {"a truncated patch", [&](FaultyServer& s) { s.Cdn(Fault::Truncate, patch, 12); },
         "[HT-007] read part2 p failed"},
        {"flipped bytes in the full data",
         [](FaultyServer& s) {
             s.Replace(kPackagePath + "patch/__list", "");
             s.Cdn(Fault::FlipByte, "/h", 12);
         },
         "[HT-011] read part2 h failed"},
        // Slow, yet inside the requests' own time limits: they run in real seconds (30 s), which the
        // player's faster clock does not shorten, so a stalled server is left out here.
        {"a server that answers every file slowly", [](FaultyServer& s) { s.Cdn(Fault::Slow, "", -1, 1.5); },
         nullptr},
        {"a reply without a CDN list for a while", [](FaultyServer& s) { s.Sso(SsoFault::NoCdnList, 3); },
         "[HT-001] query sso failed"},
        {"succ false for a while", [](FaultyServer& s) { s.Sso(SsoFault::SuccFalse, 3); },
         "[HT-001] query sso failed"},
    };
    const std::string remote = RemoteHash();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(data_.Path())) fs::remove_all(e.path());
        server_->Clear();
        server_->SetCdnRoots({});
        c.fault(*server_);
        ASSERT_EQ(Play(60), 0) << Output();
        EXPECT_EQ(Count("initial scene active"), 1u);
        if (c.dialog) {
            EXPECT_GE(Count(c.dialog), 1u) << Output();
        } else {
            EXPECT_EQ(Count("dialog:"), 0u) << Output();
        }
        ExpectConsistent(remote);
        ExpectNoSecretLogged();
    }
}

TEST_F(FaultMatrixTest, APatchThatDoesNotApplyKeepsItsDialogAndTheOldPairUntilTheNextStart) {
    // A well-formed download (right MD5 and length, decrypts) whose content is no bsdiff patch.
    const fs::path plain = data_.Path().parent_path() / (data_.Path().filename().string() + "-notapatch");
    std::ofstream(plain, std::ios::binary) << "this is not a bsdiff patch";
    const fs::path encrypted = plain.string() + ".enc";
    RunPack({"encrypt", plain.string(), encrypted.string()});
    const std::string bad = ReadText(encrypted);
    fs::remove(plain);
    fs::remove(encrypted);
    ASSERT_FALSE(bad.empty());
    const std::string list = ReadText(SampleFolders::Get().Cdn() / kPackagePath / "patch/__list");
    std::vector<std::string> fields;
    for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 3) {
        next = list.find("@-@", at);
        fields.push_back(list.substr(at, next == std::string::npos ? std::string::npos : next - at));
    }
    ASSERT_GE(fields.size(), 4u);
    server_->Replace(kPackagePath + "patch/" + fields[0], bad);
    server_->Replace(kPackagePath + "patch/__list", fields[0] + "@-@" + fields[1] + "@-@" +
                                                        MD5Helper::Bytes2MD5(std::vector<uint8_t>(bad.begin(), bad.end())) +
                                                        "@-@" + std::to_string(bad.size()) + "\n");

    EXPECT_EQ(Play(8), 3) << Output(); // never enters the game, never falls back to the full data
    EXPECT_GE(Count("[HT-009] apply part2 p failed"), 2u) << Output();
    EXPECT_EQ(server_->CdnRequestCount(kPackagePath + "h"), 0u);
    ExpectConsistent(fields[0]); // still the packaged version

    server_->Clear();
    ASSERT_EQ(Play(60), 0) << Output();
    ExpectConsistent(RemoteHash());
}

} // namespace
