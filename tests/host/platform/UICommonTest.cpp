/*
 * Checks how message boxes are stacked, filled in, clicked, counted down and closed, and how a
 * layer is passed down a tree of objects. The fixture installs its own bundle source in the global
 * bridge, so each box is built from a prefab that a test can swap. A box's z position tells how
 * many boxes lie beneath it, and many tests use that to see whether a call changed the stack.
 * Frames are stepped by hand, because countdowns and queued destruction advance only there. The
 * stack and the bridge outlive a single test, so both are put back around each one.
 */
#include "DialogTemplate.h"
#include "PlatformTestEnvironment.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/ui/Layers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "host/bridge/GlobalBridge.h"
#include "host/platform/MessageBox.h"
#include "host/platform/MessageBoxButton.h"
#include "host/platform/UICommon.h"

namespace {
using engine::GameObject;
using engine::Vector3;

class UICommonTest : public PlatformTest {
protected:
    UICommonTest() {
        UICommon::ResetForTests();
        GlobalBridge::SetBundleManager(bundles);
    }
    ~UICommonTest() override {
        // The bridge outlives the fixture, so the manager is taken out here and no later test
        // finds this one's bundles.
        GlobalBridge::SetBundleManager(nullptr);
        UICommon::ResetForTests();
    }
    // By default the box has two buttons without callbacks and no countdown. Passing nullopt for
    // button2 gives a one-button box, while an empty string still counts as a second button.
    MessageBox* Show(int32_t seconds = 0, std::optional<std::string> button2 = std::string("No")) {
        return UICommon::ShowMessageBox("Title", "Message", "Yes", nullptr, button2, nullptr, seconds);
    }
    static float Z(MessageBox* box) { return engine::RectTransform::WorldPosition(box->gameObject()).z; }
    // Runs frames so that destruction queued by Destroy takes effect.
    void Frame(double dt = 1.0 / 60) { player.Step(dt); }

    std::shared_ptr<TemplateBundles> bundles = std::make_shared<TemplateBundles>();
};

TEST_F(UICommonTest, BoxesStackTenApart) {
    auto* a = Show();
    auto* b = Show();
    // Each show asks for the prefab again, so this is compared before the third Show adds another
    // request.
    EXPECT_EQ(bundles->asked, (std::vector<std::string>{"MessageBox.prefab", "MessageBox.prefab"}));
    EXPECT_EQ(Z(a), 0);
    EXPECT_EQ(Z(b), 10);
    EXPECT_EQ(Z(Show()), 20);
}

TEST_F(UICommonTest, ClosingABoxRemovesEveryBoxAboveIt) {
    // Ref turns false once its object is destroyed, so the boxes can be tested after the frame
    // that removes them.
    engine::Ref<MessageBox> a = Show(), b = Show(), c = Show();
    b->Close();
    Frame();
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    EXPECT_EQ(Z(Show()), 10); // the next box sits where the closed one was

    // A box that is not on the stack removes nothing.
    auto* stray = GameObject::Create("Stray")->AddComponent<MessageBox>();
    UICommon::RemoveMessageBox(stray);
    // The first box is at 0 and the one shown just above is at 10, so 20 proves that the stray box
    // took nothing off the stack.
    EXPECT_EQ(Z(Show()), 20);
}

TEST_F(UICommonTest, ButtonsAreLaidOutForOneOrTwoChoices) {
    // With no second text, button1 moves to the centre, x = 0, and button2 is hidden rather than
    // removed.
    auto* one = Show(0, std::nullopt);
    EXPECT_EQ(engine::RectTransform::Of(one->button1->gameObject())->localPosition(), Vector3(0, -156, 0));
    EXPECT_FALSE(one->button2->gameObject()->activeSelf());
    EXPECT_EQ(one->button1->label->text(), "Yes");
    EXPECT_EQ(one->titleLabel->text(), "Title");
    EXPECT_EQ(one->messageLabel->text(), "Message");

    // An empty text is still a text: button2 is shown with an empty label, and the two buttons sit
    // 240 to either side of the centre.
    auto* two = Show(0, std::string());
    EXPECT_TRUE(two->button2->gameObject()->activeSelf());
    EXPECT_EQ(two->button2->label->text(), "");
    EXPECT_EQ(engine::RectTransform::Of(two->button1->gameObject())->localPosition(), Vector3(-240, -156, 0));
    EXPECT_EQ(engine::RectTransform::Of(two->button2->gameObject())->localPosition(), Vector3(240, -156, 0));
}

TEST_F(UICommonTest, ButtonHandsItsBoxToTheCallbackWhichDecides) {
    std::vector<MessageBox*> clicked;
    auto* box = UICommon::ShowMessageBox(
        "t", "m", "OK", [&](MessageBox* b) { clicked.push_back(b); }, std::nullopt, nullptr, 0);
    box->button1->OnClick();
    box->button2->OnClick(); // no callback set
    EXPECT_EQ(clicked, std::vector<MessageBox*>{box});
    // Destruction waits for a frame, so without this step a box closed by the click would still
    // look alive below.
    Frame();
    EXPECT_FALSE(box->IsDestroyed()); // a button never closes its box
}

TEST_F(UICommonTest, AClickCallbackThatThrowsIsLoggedAndGoesNoFurther) {
    auto* box = UICommon::ShowMessageBox(
        "t", "m", "OK", [](MessageBox*) { throw engine::InvalidOperationException("click failed"); },
        std::nullopt, nullptr, 0);
    // The exception is caught inside OnClick, and its message reaches the log.
    EXPECT_NO_THROW(box->button1->OnClick());
    EXPECT_TRUE(log.Contains("click failed"));
}

TEST_F(UICommonTest, MaskClickClosesOnlyWhenAllowed) {
    engine::Ref<MessageBox> box = Show();
    box->OnMaskClick();
    // The frame gives a wrongly queued destruction time to happen before the box is tested.
    Frame();
    ASSERT_TRUE(box);
    box->outSideClosed = true;
    box->OnMaskClick();
    Frame();
    EXPECT_FALSE(box);
}

TEST_F(UICommonTest, CountdownShowsSecondsLeftThenHidesTheLabel) {
    auto* box = Show(3);
    engine::Text* timer = box->timerLabel.get();
    std::vector<std::string> shown;
    // The first frame shows 3, the next two one-second frames show 2 and 1, and the fourth hides
    // the label. The fifth checks that it stays hidden, so five frames yield three texts.
    for (int frame = 0; frame < 5; ++frame) {
        Frame(frame == 0 ? 1.0 / 60 : 1.0);
        if (timer->gameObject()->activeSelf()) shown.push_back(timer->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"00:00:03", "00:00:02", "00:00:01"}));
    EXPECT_FALSE(timer->gameObject()->activeSelf());
    EXPECT_FALSE(box->IsDestroyed()); // the box stays open

    auto* none = Show(0);
    Frame();
    // Zero seconds means no countdown: the label keeps the text it has in the template and is not
    // shown.
    EXPECT_EQ(none->timerLabel->text(), "template");
    EXPECT_FALSE(none->timerLabel->gameObject()->activeSelf());
}

TEST_F(UICommonTest, TimeSpanText) {
    EXPECT_EQ(MessageBox::FormatTimeSpan(90), "00:01:30");
    EXPECT_EQ(MessageBox::FormatTimeSpan(3661), "01:01:01");
    // 90061 is 86400 + 3661, one day and 01:01:01. The day and its dot appear only once there is a
    // whole day.
    EXPECT_EQ(MessageBox::FormatTimeSpan(90061), "1.01:01:01");
}

TEST_F(UICommonTest, WithoutABundleManagerNothingIsStacked) {
    GlobalBridge::SetBundleManager(nullptr);
    EXPECT_THROW(Show(), engine::ArgumentException);
    GlobalBridge::SetBundleManager(bundles);
    // A position of 0 shows that the failed call above took no place in the stack.
    EXPECT_EQ(Z(Show()), 0);
}

TEST_F(UICommonTest, ATemplateWithoutAButtonIsAnErrorAndStacksNothing) {
    // Both buttons are required whatever the caller asks for: a template without button2 fails
    // even for a one-button box.
    for (int missing : {1, 2}) {
        for (bool twoButtons : {false, true}) {
            bundles->prefab =
                std::make_shared<engine::ObjectTemplate>("MessageBox", [missing](GameObject* root) {
                    BuildMessageBox(root);
                    auto* box = root->GetComponent<MessageBox>();
                    (missing == 1 ? box->button1 : box->button2) = nullptr;
                });
            EXPECT_THROW(Show(0, twoButtons ? std::optional<std::string>("No") : std::nullopt),
                         engine::InvalidOperationException)
                << missing << twoButtons;
        }
    }
    bundles->prefab = std::make_shared<engine::ObjectTemplate>("MessageBox", BuildMessageBox);
    // Four shows have failed by now, and the first good one still lands at the bottom.
    EXPECT_EQ(Z(Show()), 0);
}

// Game code may destroy any part of a box while it is shown. Every part stays in memory here (kept by
// the test), so a write into a part that is gone shows as a changed part, not as luck.
class DialogPartsTest : public UICommonTest {
protected:
    struct Part {
        std::string name;
        // A function rather than a pointer, because each round shows a new box and the part has to
        // be looked up in that one.
        engine::Object* (*object)(MessageBox*); // the object game code destroys
    };
    static std::vector<Part> Parts() {
        return {
            {"title", [](MessageBox* b) -> engine::Object* { return b->titleLabel->gameObject(); }},
            {"message", [](MessageBox* b) -> engine::Object* { return b->messageLabel->gameObject(); }},
            {"timer label", [](MessageBox* b) -> engine::Object* { return b->timerLabel->gameObject(); }},
            {"button1", [](MessageBox* b) -> engine::Object* { return b->button1->gameObject(); }},
            {"button2", [](MessageBox* b) -> engine::Object* { return b->button2->gameObject(); }},
            {"button1's label",
             [](MessageBox* b) -> engine::Object* { return b->button1->label->gameObject(); }},
            {"box", [](MessageBox* b) -> engine::Object* { return b->gameObject(); }},
        };
    }

    // The parts of a box, read once while all are whole, and kept in memory.
    struct Parts_ {
        engine::Text *title, *message, *timer, *label1, *label2;
        MessageBoxButton *button1, *button2;
    };
    // Must run while the box is whole, since it reads the button labels through the buttons.
    // Components and their game objects are both kept, because a test reads the state of either
    // after destruction.
    Parts_ Keep(MessageBox* box) {
        Parts_ p{box->titleLabel.get(),     box->messageLabel.get(),   box->timerLabel.get(),
                 box->button1->label.get(), box->button2->label.get(), box->button1.get(),
                 box->button2.get()};
        for (engine::Object* o : std::initializer_list<engine::Object*>{
                 box, box->gameObject(), p.title, p.message, p.timer, p.label1, p.label2, p.button1,
                 p.button2, p.title->gameObject(), p.message->gameObject(), p.timer->gameObject(),
                 p.label1->gameObject(), p.label2->gameObject(), p.button1->gameObject(),
                 p.button2->gameObject()})
            kept.push_back(o->shared_from_this());
        return p;
    }
    // Owns what the raw pointers in Parts_ refer to. It is not emptied between rounds, so those
    // pointers stay valid until the test ends.
    std::vector<std::shared_ptr<engine::Object>> kept;
};

TEST_F(DialogPartsTest, TheCountdownWritesToNoPartThatIsGone) {
    for (const Part& part : Parts()) {
        SCOPED_TRACE(part.name);
        UICommon::ResetForTests();
        auto* box = Show(3);
        Parts_ p = Keep(box);
        Frame(); // the countdown starts and shows 00:00:03
        // Takes effect at once, so the very next frame already runs without the part.
        engine::Object::DestroyImmediate(part.object(box));
        Frame(1.0);
        // Destroying the box takes its timer label with it. Losing any other part leaves the
        // countdown running.
        const bool timerGone = part.name == "timer label" || part.name == "box";
        EXPECT_EQ(p.timer->text(), timerGone ? "00:00:03" : "00:00:02");
        if (HasFailure()) return; // what follows would run on a part that is gone
        Frame(1.0);
        Frame(1.0);
        // The last step hides the label without writing 00:00:00, so the text stays at the final
        // second shown.
        EXPECT_EQ(p.timer->text(), timerGone ? "00:00:03" : "00:00:01");
        // A whole timer label is hidden when the countdown ends; one that is gone is left as it went.
        EXPECT_EQ(p.timer->gameObject() && p.timer->gameObject()->activeSelf(), false);
    }
}

TEST_F(DialogPartsTest, APressDoesNothingForAButtonOrBoxThatIsGone) {
    for (const Part& part : Parts()) {
        SCOPED_TRACE(part.name);
        UICommon::ResetForTests();
        std::vector<std::string> clicked;
        // Declared before the call because the callbacks capture it by reference. It is set by the
        // time a click compares it with the box handed in.
        MessageBox* box = nullptr;
        box = UICommon::ShowMessageBox(
            "t", "m", "Yes", [&](MessageBox* b) { clicked.push_back(b == box ? "yes" : "?"); },
            std::string("No"), [&](MessageBox* b) { clicked.push_back(b == box ? "no" : "?"); }, 0);
        Parts_ p = Keep(box);
        engine::Object::DestroyImmediate(part.object(box));
        // Pressed through the kept pointers, since the box may no longer lead to its buttons.
        p.button1->OnClick();
        p.button2->OnClick();
        std::vector<std::string> expected;
        // A button without its label still works, and losing one button does not silence the
        // other.
        if (part.name != "box" && part.name != "button1") expected.push_back("yes");
        if (part.name != "box" && part.name != "button2") expected.push_back("no");
        EXPECT_EQ(clicked, expected);
    }
}

TEST_F(DialogPartsTest, AShowSetsNoPartThatIsGone) {
    for (const Part& part : Parts()) {
        SCOPED_TRACE(part.name);
        UICommon::ResetForTests();
        // The template's own set-up destroys the part before the box is filled in.
        std::optional<Parts_> p;
        // Runs inside Show, so capturing p and part by reference is enough: both live until the
        // round ends, and the next round installs a new template.
        bundles->prefab = std::make_shared<engine::ObjectTemplate>("MessageBox", [&](GameObject* root) {
            BuildMessageBox(root);
            auto* box = root->GetComponent<MessageBox>();
            p = Keep(box);
            engine::Object::DestroyImmediate(part.object(box));
        });
        const bool buttonGone = part.name == "button1" || part.name == "button2" || part.name == "box";
        if (buttonGone) {
            // As for a template that lacks the part: an error, and nothing stacked.
            EXPECT_THROW(Show(3), engine::InvalidOperationException);
            // The template above would destroy the button again, so a whole one is needed to see
            // where the next box lands.
            bundles->prefab = std::make_shared<engine::ObjectTemplate>("MessageBox", BuildMessageBox);
            EXPECT_EQ(Z(Show()), 0);
            continue;
        }
        Show(3);
        // A part that is gone keeps its template text, which is empty here and "template" for the
        // timer label.
        EXPECT_EQ(p->title->text(), part.name == "title" ? "" : "Title");
        EXPECT_EQ(p->message->text(), part.name == "message" ? "" : "Message");
        EXPECT_EQ(p->label1->text(), part.name == "button1's label" ? "" : "Yes");
        EXPECT_EQ(p->label2->text(), "No");
        if (HasFailure()) return;
        Frame(); // no countdown without a timer label
        EXPECT_EQ(p->timer->text(), part.name == "timer label" ? "template" : "00:00:03");
        // This comes last because the show runs the same set-up again and overwrites p.
        EXPECT_EQ(Z(Show()), 10); // the box was stacked
    }
}

TEST_F(UICommonTest, SetGameObjectLayerStopsAtARootThatAlreadyHasIt) {
    auto* root = GameObject::Create("Root");
    auto* child = Child(root, "Child");
    auto* grandChild = Child(child, "GrandChild");
    engine::Layers::Set(grandChild, 3);
    UICommon::SetGameObjectLayer(root, 5);
    EXPECT_EQ(engine::Layers::Get(root), 5);
    EXPECT_EQ(engine::Layers::Get(grandChild), 5);

    engine::Layers::Set(grandChild, 3);
    // The root is already on layer 5, so the call ends there and the grandchild keeps 3. A
    // descendant that differs is reached only when the root's own layer changes.
    UICommon::SetGameObjectLayer(root, 5);
    EXPECT_EQ(engine::Layers::Get(grandChild), 3);
}

} // namespace
