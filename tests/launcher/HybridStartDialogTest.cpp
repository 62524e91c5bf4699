// The launcher dialog: buttons rebuilt on each Init, presses that hide the dialog before acting, the
// default title and button, and the retry dialog with its error report.
#include "launcher/HybridStart.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/HybridUI_Button.h"
#include "launcher/HybridUI_MessageBox.h"
#include "launcher/Multilanguage.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace ZorvaHybrid {

// Reaches the launcher's private dialog operations.
class HybridStartDialogTestAccess {
public:
    // A title of nullopt stands for the default title and an empty button list for one default
    // button. The returned box lets a test check that the launcher filled the one built by the
    // fixture.
    static HybridUI_MessageBox* Show(HybridStart& s, const std::string& m, std::optional<std::string> title,
                                     const std::vector<ButtonInfo>& b) {
        return s.ShowMessageBox(m, title, b);
    }
    static void SetProcess(HybridStart& s, const std::string& t, float v) { s.SetProcess(t, v); }
    // The callback receives the player's answer as a bool: pressing "Try again" gives false. The
    // last text goes along with the error report.
    static void Choose(HybridStart& s, const std::optional<std::string>& uid, const std::string& e,
                       std::function<void(bool)> cb, const std::string& x) {
        s.ChooseFinishOrNot(uid, e, std::move(cb), x);
    }
    // Called by hand because the launcher's object is inactive. Enabling publishes
    // HybridStart::HybridChoose, disabling takes it back.
    static void Enable(HybridStart& s) { s.OnEnable(); }
    static void Disable(HybridStart& s) { s.OnDisable(); }
};

namespace {

using Access = HybridStartDialogTestAccess;

class HybridStartDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ApplicationConfig config;
        // Literals expected below, such as "Notice", "Yes" and "btn_blue", come from this folder
        // together with the English language setting, so a change to the shipped texts also
        // changes these tests.
        config.appFolder = std::string(ZORVA_SOURCE_DIR) + "/apps/sample"; // the shipped texts and atlas
        config.dataFolder = data_ / "data";
        config.systemLanguage = engine::SystemLanguage::English;
        engine::Application::Configure(config);
        engine::PlayerPrefs::ResetForTests();
        engine::PlayerPrefs::SetString("DeviceId", "device-1");
        RuntimeData::ResetForTests(std::make_shared<RuntimeData>());
        BaseDefine::ResetForTests();
        Multilanguage::ResetForTests();
        // The retry test expects exactly one queued form, so a poster left by an earlier test
        // would spoil its count.
        HybridErrorPoster::ResetForTests();

        // The launcher object stays inactive: only its dialog operations are under test.
        auto* host = engine::GameObject::Create("Launcher");
        // Done before AddComponent, so that the launcher is never attached to an active object and
        // its own start does not run.
        host->SetActive(false);
        launcher_ = host->AddComponent<HybridStart>();
        auto* ctn = engine::GameObject::Create("ctn_MessageBox");
        // The box is built on the container first and the container hidden afterwards, so each
        // test begins with a finished dialog that is not on screen.
        box_ = HybridUI_MessageBox::Build(ctn);
        ctn->SetActive(false);
        launcher_->ctn_MessageBox = ctn;
        launcher_->text_ProgressDesc = engine::GameObject::Create("desc")->AddComponent<engine::Text>();
        launcher_->img_Progress = engine::GameObject::Create("bar")->AddComponent<engine::Image>();
    }
    void TearDown() override {
        HybridErrorPoster::ResetForTests();
        engine::PlayerPrefs::ResetForTests();
        RuntimeData::ResetForTests();
        BaseDefine::ResetForTests();
    }

    // Indexes count the current buttons without the template. at() throws on a wrong index instead
    // of reading past the end.
    HybridUI_Button* ButtonAt(size_t i) { return box_->buttonList.at(i)->GetComponent<HybridUI_Button>(); }
    std::vector<std::string> Labels() {
        std::vector<std::string> out;
        for (auto* go : box_->buttonList) out.push_back(go->GetComponent<HybridUI_Button>()->text->text());
        return out;
    }
    // Reads the container's own active flag, which is what showing the dialog and pressing a
    // button change.
    bool Shown() const { return launcher_->ctn_MessageBox->activeSelf(); }

    ScratchFolder data_;
    engine::Player player_{std::make_shared<engine::ManualClock>()};
    HybridStart* launcher_ = nullptr;
    HybridUI_MessageBox* box_ = nullptr;
};

// The press hides the dialog but must leave it usable: the second Show brings the same box back,
// this time with a given title in place of the default.
TEST_F(HybridStartDialogTest, DefaultTitleAndButtonCloseTheDialogAndItShowsAgain) {
    auto* box = Access::Show(*launcher_, "hello", std::nullopt, {});
    ASSERT_EQ(box, box_);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(box_->text_Title->text(), "Notice");
    EXPECT_EQ(box_->text_Desc->text(), "hello");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Yes"}));
    ASSERT_NE(ButtonAt(0)->image->sprite(), nullptr);
    EXPECT_EQ(ButtonAt(0)->image->sprite()->name(), "btn_blue");

    ButtonAt(0)->button->Press();
    EXPECT_FALSE(Shown());
    Access::Show(*launcher_, "again", std::string("Title"), {});
    EXPECT_TRUE(Shown());
    EXPECT_EQ(box_->text_Title->text(), "Title");
}

// The second Show has to replace the row. If it appended, the labels would be "only", "first",
// "second" instead of the last two.
TEST_F(HybridStartDialogTest, ButtonsAreRebuiltOnEachInit) {
    Access::Show(*launcher_, "one", std::nullopt, {ButtonInfo(ButtonInfo::ButtonBlue, "only")});
    Access::Show(*launcher_, "two", std::nullopt,
                 {ButtonInfo(ButtonInfo::ButtonRed, "first"), ButtonInfo("no_such_sprite", "second")});
    EXPECT_EQ(Labels(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ButtonAt(0)->image->sprite()->name(), "btn_red");
    EXPECT_EQ(ButtonAt(1)->image->sprite(), nullptr); // no sprite, the button still works
    // A frame passes before the children are counted, so that a removed button has left the row: 1
    // template + 2 current buttons = 3, while a surviving "only" would make 4.
    player_.Step();
    // The template and the two current buttons are left in the row.
    EXPECT_EQ(box_->_buttonTemplate->transform()->parent()->childCount(), 3);
}

// Order matters here: if the dialog were hidden after the action, the "next" dialog opened by that
// action would vanish at once and the later Shown() check would fail.
TEST_F(HybridStartDialogTest, EveryPressHidesTheDialogBeforeItsAction) {
    std::vector<std::string> seen;
    // The action calls Show while its own button is still handling the press, so rebuilding the
    // row must work from inside a button's callback.
    Access::Show(*launcher_, "q", std::nullopt,
                 {ButtonInfo(ButtonInfo::ButtonBlue, "a",
                             [&](HybridUI_MessageBox* b) {
                                 seen.push_back(Shown() ? "shown" : "hidden");
                                 // An action may show the dialog again with new content.
                                 Access::Show(*launcher_, "next", std::nullopt, {ButtonInfo(ButtonInfo::ButtonBlue, "b")});
                             })});
    ButtonAt(0)->button->Press();
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden"}));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(box_->text_Desc->text(), "next");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"b"}));
}

// The report is queued when the dialog opens, before any answer. The description is the error
// text, a line break and the translated request to try again.
TEST_F(HybridStartDialogTest, RetryDialogQueuesItsReportThenAsksToTryAgain) {
    std::vector<bool> answers;
    Access::Choose(*launcher_, std::string("42"), "[HT-003] read part1 m failed", [&](bool f) { answers.push_back(f); },
                   "extra");
    ASSERT_NE(HybridErrorPoster::Current(), nullptr);
    // No frame has been stepped since the call, so the form is still waiting in the queue.
    EXPECT_EQ(HybridErrorPoster::Current()->QueuedForms(), 1u);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(box_->text_Desc->text(),
              "[HT-003] read part1 m failed\nSomething went wrong. Please check your network and try again.");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Try again"}));
    ButtonAt(0)->button->Press();
    // One press gives one answer, and false means that the player wants another try.
    EXPECT_EQ(answers, (std::vector<bool>{false}));
    EXPECT_FALSE(Shown());
}

TEST_F(HybridStartDialogTest, ProgressAndPublishedRetryDialog) {
    Access::SetProcess(*launcher_, "Test sso", 0.05f);
    EXPECT_EQ(launcher_->text_ProgressDesc->text(), "Test sso");
    EXPECT_FLOAT_EQ(launcher_->img_Progress->fillAmount(), 0.05f);

    Access::Enable(*launcher_);
    ASSERT_TRUE(HybridStart::HybridChoose());
    // Goes through the published function, as a caller without access to the launcher would. The
    // user id may be absent.
    HybridStart::HybridChoose()(std::nullopt, "game error", [](bool) {});
    // rfind with position 0 matches at the start only, so this checks the prefix and leaves the
    // translated rest open.
    EXPECT_EQ(box_->text_Desc->text().rfind("game error\n", 0), 0u);
    // Disabling must empty the published function, or callers could still reach a launcher that is
    // no longer in use.
    Access::Disable(*launcher_);
    EXPECT_FALSE(HybridStart::HybridChoose());
}

} // namespace
} // namespace ZorvaHybrid
