// The launcher's text table: the table of the system language, its rows, and what a bad table gives.
#include "launcher/Multilanguage.h"

#include "base/JsonHelper.h"
#include "engine/core/Debug.h"
#include "engine/io/Application.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ZorvaHybrid;
using engine::SystemLanguage;

namespace {

// Each test gets its own scratch app folder and writes the tables it needs there. The table is
// loaded on request and then kept in static state, which is why both SetUp and TearDown reset it.
class MultilanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ApplicationConfig config;
        config.appFolder = app_.Path().string();
        config.dataFolder = app_ / "data";
        config.systemLanguage = SystemLanguage::English;
        engine::Application::Configure(config);
        Multilanguage::ResetForTests();
    }
    void TearDown() override {
        Multilanguage::ResetForTests();
        engine::Application::ResetForTests();
    }
    // Writing a name again replaces the old file. The stream is a temporary, so it is closed at
    // the end of its statement and the next GetString finds the whole text on disk.
    void WriteTable(const std::string& name, const std::string& text) {
        auto path = app_.Path() / "Resources" / "Text" / (name + ".json");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    ScratchFolder app_;
};

TEST_F(MultilanguageTest, TableNameOfTheSystemLanguage) {
    // Three kinds of row: a language with a table of its own, two languages sharing one (Chinese
    // and ChineseSimplified), and those that fall back to string_en, as Hungarian, Greek and
    // Unknown do.
    struct Case {
        SystemLanguage language;
        const char* table;
    } cases[] = {
        {SystemLanguage::Hungarian, "string_en"},      {SystemLanguage::Greek, "string_en"},
        {SystemLanguage::English, "string_en"},        {SystemLanguage::ChineseTraditional, "string_tw"},
        {SystemLanguage::Chinese, "string_zh_CN"},     {SystemLanguage::ChineseSimplified, "string_zh_CN"},
        {SystemLanguage::Japanese, "string_jp"},       {SystemLanguage::Korean, "string_kr"},
        {SystemLanguage::Arabic, "string_ar"},         {SystemLanguage::Vietnamese, "string_vi"},
        {SystemLanguage::Portuguese, "string_pt"},     {SystemLanguage::Unknown, "string_en"},
    };
    for (const auto& c : cases) EXPECT_EQ(Multilanguage::ResNameOf(c.language), c.table) << engine::ToString(c.language);
}

TEST_F(MultilanguageTest, ReadsTheTableOfTheSystemLanguageAndTheLaterRowWins) {
    // The English table is here as a decoy: were the wrong table loaded, "yes" would read "Yes".
    WriteTable("string_en", R"([["yes","Yes"]])");
    WriteTable("string_tw", R"([["yes","first"],["no","否"],["yes","是"]])");
    // The language has to change before the first GetString, because that call picks the table and
    // a loaded one is kept.
    engine::Application::SetSystemLanguage(SystemLanguage::ChineseTraditional);
    EXPECT_EQ(Multilanguage::GetString("yes"), "是");
    EXPECT_EQ(Multilanguage::GetString("no"), "否");
    // A key without a row gives a text naming the key, not an empty string or an exception, so the
    // gap shows on screen.
    EXPECT_EQ(Multilanguage::GetString("TryAgain"), "missing multi-language text 'TryAgain'");
}

// A missing file leaves nothing behind: the first request fails quietly, with no log entry, and
// the next one looks for the file again and finds it.
TEST_F(MultilanguageTest, MissingTableIsTriedAgainAtTheNextRequest) {
    engine::LogCapture log;
    EXPECT_EQ(Multilanguage::GetString("yes"), "missing multi-language text 'yes'");
    WriteTable("string_en", R"([["yes","Yes"]])");
    EXPECT_EQ(Multilanguage::GetString("yes"), "Yes");
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(MultilanguageTest, TextThatIsNotAnArrayOfArraysGivesAnEmptyTableKeptForTheProcess) {
    // Valid JSON of the wrong shape counts as loaded, unlike a missing file. The empty table is
    // kept, so the correct file written afterwards is not read and the second request still fails.
    WriteTable("string_en", R"({"yes":"Yes"})");
    EXPECT_EQ(Multilanguage::GetString("yes"), "missing multi-language text 'yes'");
    WriteTable("string_en", R"([["yes","Yes"]])");
    EXPECT_EQ(Multilanguage::GetString("yes"), "missing multi-language text 'yes'");
}

TEST_F(MultilanguageTest, ShortRowDropsTheWholeTableAndIsLogged) {
    engine::LogCapture log;
    // The row ["no"] has no text. It costs the good "yes" row too, but the failed load is not
    // kept: once the file is mended, the next request reads it.
    WriteTable("string_en", R"([["yes","Yes"],["no"]])");
    EXPECT_EQ(Multilanguage::GetString("yes"), "missing multi-language text 'yes'");
    EXPECT_FALSE(log.Entries().empty());
    WriteTable("string_en", R"([["yes","Yes"],["no","No"]])");
    EXPECT_EQ(Multilanguage::GetString("no"), "No");
}

// The package's own tables: each of the 16 has a text for every key the launcher shows.
TEST(MultilanguagePackageTest, EveryShippedTableHasEveryLauncherKey) {
    const char* keys[] = {"warm_prompt", "yes", "no", "ClientError", "TryAgain", "connect_not_reachable",
                          "connect_fail", "leave_game", "server_closed", "ask_leave_game", "upgrade_msg",
                          "upgrade", "update_later"};
    const char* tables[] = {"string_ar", "string_zh_CN", "string_tw", "string_nl", "string_fr", "string_de",
                            "string_id", "string_it", "string_jp", "string_kr", "string_pt", "string_ru",
                            "string_es", "string_th", "string_vi", "string_en"};
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        // Read straight from the source tree and parsed here, without the launcher's own loader,
        // so no application set-up is needed and the kept table plays no part.
        std::ifstream in(std::string(ZORVA_SOURCE_DIR) + "/apps/sample/Resources/Text/" + table + ".json");
        ASSERT_TRUE(in);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::map<std::string, std::string> dict;
        for (const auto& row : JsonHelper::GetJsonArrays<std::string>(text)) {
            // Checked before row[1] is read. An assertion ends the whole test, so tables after a
            // malformed one are not looked at in that run.
            ASSERT_EQ(row.size(), 2u);
            dict[row[0]] = row[1];
        }
        // operator[] adds an empty text for an absent key, so this one check catches both a
        // missing row and a row with a blank text.
        for (const char* key : keys) EXPECT_FALSE(dict[key].empty()) << key;
    }
}

} // namespace
