// The build settings, the settings asset with its engine version code, and the path rules.
#include "BaseTestFolder.h"
#include "base/BuildSettings.h"
#include "base/CustomExpression.h"
#include "base/ResPathDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/io/AssetPack.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

// The valid test values in the JSON shape that BuildSettings::FromJson reads. Tests change single
// keys of it, so a reported problem can be traced to the key that was changed.
nlohmann::json TestSettingsJson() {
    auto v = TestBuildSettings();
    return {{"stringCipherKey", v.stringCipherKey},         {"fakeAuthKeyAlphabet", v.fakeAuthKeyAlphabet},
            {"codeMapAlphabet", v.codeMapAlphabet},         {"defaultGameServerHost", v.defaultGameServerHost},
            {"packageCipherKey", v.packageCipherKey},       {"packageCipherIV", v.packageCipherIV},
            {"senderId", v.senderId}};
}

} // namespace

TEST(BuildSettingsTest, ValuesWithoutTheirFormAreEmptyAndNamed) {
    const std::pair<const char*, nlohmann::json> bad[] = {
        {"stringCipherKey", "0123456789abcde"},                                   // 15 characters
        {"stringCipherKey", "0123456789abcde!"},                                  // not a letter or digit
        {"fakeAuthKeyAlphabet", "abcdefghijklmnopqrstuvwxyz012345678a"},          // a repeat
        {"fakeAuthKeyAlphabet", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},          // upper case
        {"codeMapAlphabet", "03456789ABCDEFGHIJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz"}, // holds 0
        {"packageCipherKey", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="},     // 31 bytes
        {"packageCipherIV", 42},
        {"defaultGameServerHost", ""},
        {"senderId", "12a"},
    };
    {
        // The unchanged settings must pass first, otherwise the bad cases below could not be
        // blamed on their one key. The two package values must come out as 32 and 16 bytes.
        std::vector<std::string> problems;
        BuildSettings s = BuildSettings::FromJson(TestSettingsJson(), &problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(s.values().stringCipherKey, TestBuildSettings().stringCipherKey);
        EXPECT_EQ(s.PackageCipherKeyBytes()->size(), 32u);
        EXPECT_EQ(s.PackageCipherIVBytes()->size(), 16u);
    }
    for (auto& [key, value] : bad) {
        // Built anew in each round, so one bad value does not carry over into the next. The list
        // must then hold exactly the changed key, which also shows that the other settings are not
        // reported along with it.
        auto json = TestSettingsJson();
        json[key] = value;
        std::vector<std::string> problems;
        BuildSettings s = BuildSettings::FromJson(json, &problems);
        EXPECT_EQ(problems, std::vector<std::string>{key}) << value;
    }
}

TEST(BuildSettingsTest, TheSampleSettingsAreValid) {
    // The path starts at the source folder, so the working directory does not matter. If the file
    // cannot be read, parse throws and the test fails instead of passing on nothing.
    std::ifstream in(std::string(ZORVA_SOURCE_DIR) + "/apps/sample/Resources/BuildSettings.json");
    std::vector<std::string> problems;
    BuildSettings::FromJson(nlohmann::json::parse(in), &problems);
    EXPECT_TRUE(problems.empty());
}

TEST(BuildSettingsTest, ReadFromThePackageResourcesOnce) {
    BaseTestFolder f;
    // Drops the settings held so far, so that the next Get reads the file written below.
    BuildSettings::ResetForTests();
    auto json = TestSettingsJson();
    json["defaultGameServerHost"] = "192.168.7.7";
    f.WriteApp("Resources/BuildSettings.json", json.dump());
    EXPECT_EQ(BuildSettings::Get().DefaultGameServerHost(), "192.168.7.7");
    const BuildSettings& held = BuildSettings::Get();
    BuildSettings::Set(TestBuildSettings());
    EXPECT_EQ(held.DefaultGameServerHost(), "192.168.7.7"); // an earlier reference stays valid
    EXPECT_EQ(BuildSettings::Get().DefaultGameServerHost(), "10.0.0.1");

    BuildSettings::ResetForTests();
    std::filesystem::remove(f.app + "/Resources/BuildSettings.json");
    // The capture has to exist before the next Get, because that call does the loading and logs
    // the failure. A missing resource does not raise: Get still returns settings, with an empty
    // cipher key.
    engine::LogCapture log;
    EXPECT_EQ(BuildSettings::Get().StringCipherKey(), "");
    EXPECT_TRUE(log.Contains("BuildSettings"));
}

TEST(CustomExpressionTest, Base57Text) {
    BaseTestFolder f;
    const std::string a = TestBuildSettings().codeMapAlphabet;
    // The alphabet is used from its end: digit d is written as a[56 - d]. So 57, which is 1 * 57 +
    // 0, becomes a[55] a[56], and 123 with digits 2 and 9 becomes a[54] a[47]. A negative value
    // gets a minus sign before the digits of its magnitude.
    const std::pair<int64_t, std::string> cases[] = {
        {0, std::string(1, a[56])},
        {56, std::string(1, a[0])},
        {57, std::string{a[55], a[56]}},
        {-57, std::string{'-', a[55], a[56]}},
        {123, std::string{a[54], a[47]}}, // 2 * 57 + 9
    };
    for (auto& [v, text] : cases) EXPECT_EQ(CustomExpression(v).ToString(), text) << v;
    EXPECT_EQ(CustomExpression::ZERO(), std::string(1, a[56]));
    EXPECT_EQ(CustomExpression("123").ToString(), CustomExpression(123).ToString());
    EXPECT_EQ(CustomExpression(" -57 ").value(), -57);
    // The lowest value has no positive counterpart in int64_t, so a conversion that simply negated
    // it would overflow.
    EXPECT_EQ(CustomExpression(INT64_MIN).ToString().front(), '-');
    EXPECT_EQ(CustomExpression("+57").value(), 57);
    EXPECT_EQ(CustomExpression("-9223372036854775808").value(), INT64_MIN);
    // Spaces around the number and one sign are accepted above. Refused are empty text, a sign
    // without digits, two signs, a space after the sign, other notations and values out of range,
    // the last one being just 1 above INT64_MAX.
    for (const char* bad : {"", " ", "12a", "1.5", "99999999999999999999", "--1", "+-5", "-+5", "++5", "+", "-",
                            "- 5", "0x10", "9223372036854775808"})
        EXPECT_THROW(CustomExpression{std::string(bad)}, engine::FormatException) << bad;

    // Set accepts a three-letter alphabet, and the failure comes only when a number is written,
    // since 57 different digits are needed.
    auto v = TestBuildSettings();
    v.codeMapAlphabet = "abc";
    BuildSettings::Set(v);
    EXPECT_THROW(CustomExpression(1).ToString(), engine::InvalidOperationException);
}

TEST(RuntimeDataTest, ReadsTheStoredFieldsAndKeepsNewAssetValuesForTheRest) {
    BaseTestFolder f;
    // Without a stored asset Instance gives null, yet the static getters still answer, with the
    // values of a new asset.
    EXPECT_EQ(RuntimeData::Instance(), nullptr);
    EXPECT_EQ(RuntimeData::WiFiDownloadLimit(), 20480);
    EXPECT_EQ(RuntimeData::CellDownloadLimit(), 15360);
    EXPECT_EQ(RuntimeData::HybridID(), "");

    f.WriteApp("Resources/RuntimeData.json", R"({"_version":"1.4.0","_releaseBranch":1,"_channel":"gp",
        "_serverSSOUrls":["http://a/","http://b/"],"_hybridID":"hid","_cellDownloadLimit":"bad",
        "_androidBundleVersion":12})");
    // The file is picked up here with no reset in between, so the earlier failed lookup was not
    // kept as the final answer.
    EXPECT_EQ(RuntimeData::Version(), "1.4.0");
    EXPECT_TRUE(RuntimeData::ReleaseBranch());
    EXPECT_EQ(RuntimeData::Channel(), "gp");
    EXPECT_EQ(RuntimeData::ServerSSOUrls(), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(RuntimeData::HybridID(), "hid");
    // The stored limit is a text instead of a number: this field alone falls back to its default,
    // while its neighbours keep their stored values.
    EXPECT_EQ(RuntimeData::CellDownloadLimit(), 15360);
    EXPECT_EQ(RuntimeData::AndroidBundleVersion(), 12);

    auto held = RuntimeData::Instance();
    EXPECT_EQ(RuntimeData::Instance(), held); // loaded once
    // The JSON forms are compared because FromJson builds a separate object, whose pointer says
    // nothing about its content.
    EXPECT_EQ(RuntimeData::FromJson(held->ToJson())->ToJson(), held->ToJson());
}

TEST(RuntimeDataTest, EngineVersionCode) {
    engine::ApplicationConfig c;
    // Only the first group of numbers counts: the leading v is skipped, 1.2.3 gives 123, and 4.5.6
    // is ignored. That number is then written in base 57.
    c.engineVersion = "v1.2.3f1-preview 4.5.6";
    BaseTestFolder f(c);
    EXPECT_EQ(RuntimeData::RuntimeEngineVersion(), CustomExpression(123).ToString());
    engine::Application::SetEngineVersion("7.8.9");
    // The code is worked out once. Were it to follow the new version, the local resource folder,
    // which is named by it, would move in the middle of a run.
    EXPECT_EQ(RuntimeData::LocalCustomResSubFolder(), CustomExpression(123).ToString()); // kept

    RuntimeData::ResetForTests();
    // A version without numbers gives no code, which as a folder name becomes an empty text.
    engine::Application::SetEngineVersion("no numbers");
    EXPECT_EQ(RuntimeData::RuntimeEngineVersion(), std::nullopt);
    EXPECT_EQ(RuntimeData::LocalCustomResSubFolder(), "");
}

TEST(ResPathDefineTest, PathsFollowThePlatformAndAreSetOnce) {
    engine::ApplicationConfig c;
    c.engineVersion = "1.2.3";
    BaseTestFolder f(c);
    const std::string code = CustomExpression(123).ToString();
    // Empty until the paths are set; the next call shows that asking for a bundle's file is enough
    // to set them and to create the folder.
    EXPECT_EQ(ResPathDefine::LocalResPath(), "");
    EXPECT_EQ(ResPathDefine::BundleToLocalFile("b"), f.data + "/" + code + "/b"); // sets the paths itself
    EXPECT_TRUE(std::filesystem::is_directory(f.data + "/" + code));
    EXPECT_EQ(ResPathDefine::InpackFilePath(), f.app + "/StreamingAssets/");
    EXPECT_EQ(ResPathDefine::InpackManifestPath(), f.app + "/StreamingAssets/manifest_in.zrvbundle");
    EXPECT_EQ(ResPathDefine::ManifestPath(), f.data + "/" + code + "/manifest_");
    EXPECT_EQ(ResPathDefine::PathToUrl("/x/y"), "/x/y");

    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    // A second InitPaths changes nothing, although the platform is now another one. PathToUrl does
    // look at the current platform, so it already adds the file scheme.
    ResPathDefine::InitPaths();
    EXPECT_EQ(ResPathDefine::LocalResPath(), f.data + "/" + code + "/"); // the first paths stay
    EXPECT_EQ(ResPathDefine::PathToUrl("/x/y"), "file:///x/y");

    // Only after a reset does InitPaths choose again, now by the new platform.
    ResPathDefine::ResetForTests();
    ResPathDefine::InitPaths();
    EXPECT_EQ(ResPathDefine::LocalResPath(), f.app + "/Data/" + code + "/");
    ResPathDefine::ResetForTests();
    engine::Application::SetPlatform(engine::RuntimePlatform::WindowsPlayer);
    ResPathDefine::InitPaths();
    // The ".." stays in the path as it stands, so this compares text and not resolved folders.
    EXPECT_EQ(ResPathDefine::LocalResPath(), f.app + "/Data/../res/" + code + "/");
}

TEST(ResPathDefineTest, PackagedBundlesComeFromTheAssetPack) {
    BaseTestFolder f;
    std::filesystem::create_directories(engine::AssetPack::PacksFolder());
    // Real bundle text, because this entry is loaded further down. The other entry is just three
    // bytes, there to show that a lookup returns its own entry and not the whole pack.
    std::string bundle = engine::AssetBundle::MakeBundleText("hybrid_initial", {"InitialScene"});
    ASSERT_TRUE(engine::AssetPack::WritePackFile(engine::AssetPack::PacksFolder() + "/StreamingAssets.pack",
                                                 {{"other.zrvbundle", {1, 2, 3}},
                                                  {"hybrid_initial.zrvbundle", {bundle.begin(), bundle.end()}}}));
    // Bundles are asked for without the extension that their entries carry in the pack.
    auto loc = ResPathDefine::BundleToInpackLocation("hybrid_initial");
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->size, bundle.size());
    EXPECT_EQ(ResPathDefine::BundleToInpackBytes("other"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ResPathDefine::BundleToInpackBytes("hybrid_initial"), std::vector<uint8_t>(bundle.begin(), bundle.end()));
    EXPECT_FALSE(ResPathDefine::BundleToInpackLocation("missing"));
    EXPECT_FALSE(ResPathDefine::BundleToInpackBytes("missing"));
    // A missing bundle is handled in two ways: the location and the bytes come back empty, but a
    // load request raises at once.
    EXPECT_THROW(ResPathDefine::BundleToABRequest("missing"), engine::FileNotFoundException);

    ManualFrameRunner runner;
    auto req = ResPathDefine::BundleToABRequest("hybrid_initial");
    // The request completes while frames run, so the test drives the player until it is done.
    ASSERT_TRUE(runner.Player().RunUntil([&] { return req->IsDone(); }, 5));
    ASSERT_TRUE(req->assetBundle());
    // Loading the bundle is also what makes the scene inside it available.
    EXPECT_TRUE(engine::SceneManager::CanLoad("InitialScene"));
}

TEST(ResPathDefineTest, BundlesOf2GiBOrMoreGiveNoBytes) {
    BaseTestFolder f;
    const std::string folder = engine::AssetPack::PacksFolder() + "/StreamingAssets";
    std::filesystem::create_directories(folder);
    // The sizes lie on either side of the signed 32-bit limit: 2^31 = 2147483648 is one byte too
    // many, 2147483647 still fits. Here the bundles are plain files in a folder, not entries of a
    // pack file.
    for (auto [name, size] : {std::pair{"big", uint64_t(1) << 31}, std::pair{"fits", (uint64_t(1) << 31) - 1}}) {
        std::ofstream(folder + "/" + name + ".zrvbundle").close();
        std::filesystem::resize_file(folder + "/" + name + ".zrvbundle", size); // sparse: no disk used
    }
    EXPECT_FALSE(ResPathDefine::BundleToInpackBytes("big"));
    // Only the location is asked for, which spares the test reading almost 2 GiB into memory.
    EXPECT_EQ(ResPathDefine::BundleToInpackLocation("fits")->size, (uint64_t(1) << 31) - 1);
}
