/*
 * Shows message boxes through UICommon from a template built in code, and checks their stacking,
 * layout, buttons, countdown and removal. The fixture installs a bundle manager that hands out
 * this template; ShowMessageBox fetches it, fills it in and places the box by its depth on the
 * stack. That stack and the bundle manager are global state, so both are reset around each test.
 * Destruction is queued, so a test has to run a frame before it looks for a closed box.
 */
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

GameObject* Child(GameObject* parent, const std::string& name) {
    auto* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform());
    return go;
}

// The dialog template as the game code's bundle would hold it.
void BuildMessageBox(GameObject* root) {
    auto* box = root->AddComponent<MessageBox>();
    box->titleLabel = Child(root, "Title")->AddComponent<engine::Text>();
    box->messageLabel = Child(root, "Message")->AddComponent<engine::Text>();
    auto* timer = Child(root, "Timer");
    box->timerLabel = timer->AddComponent<engine::Text>();
    // The marker text and the inactive state let a test tell whether the countdown has touched the
    // label.
    box->timerLabel->SetText("template");
    timer->SetActive(false);
    // Walks over the addresses of the two button fields, so that one body can both build a button
    // and store it in its field.
    for (auto** slot : {&box->button1, &box->button2}) {
        auto* b = Child(root, slot == &box->button1 ? "Button1" : "Button2");
        auto* button = b->AddComponent<MessageBoxButton>();
        button->label = Child(b, "Label")->AddComponent<engine::Text>();
        // The button needs this link to pass its box to the click callback.
        button->messageBox = box;
        *slot = button;
    }
}

class TemplateBundles : public IBundleManager {
public:
    AssetPtr GetAsset(const std::string& name, AssetType type) override { return GetAsset(name, type, false); }
    AssetPtr GetAsset(const std::string& name, AssetType type, bool doSmobe) override {
        // Recorded before the check, so refused requests show up too.
        asked.push_back(name);
        if (name != "MessageBox.prefab" || type != AssetOf<engine::ObjectTemplate>()) return nullptr;
        // The template is held as const here while AssetPtr is not, hence the cast.
        return std::const_pointer_cast<engine::ObjectTemplate>(prefab);
    }
    std::shared_ptr<engine::AssetBundle> GetBundle(const std::string&, bool) override { return nullptr; }
    void UnloadBundle(const std::string&) override {}
    void Clear(bool) override {}

    // Tests swap this for a broken template; it is read anew at each request.
    std::shared_ptr<const engine::ObjectTemplate> prefab =
        std::make_shared<engine::ObjectTemplate>("MessageBox", BuildMessageBox);
    std::vector<std::string> asked;
};

class UICommonTest : public PlatformTest {
protected:
    // The stack is emptied first, so boxes of an earlier test cannot shift the depth of the first
    // one here.
    UICommonTest() {
        UICommon::ResetForTests();
        GlobalBridge::SetBundleManager(bundles);
    }
    ~UICommonTest() override {
        GlobalBridge::SetBundleManager(nullptr);
        UICommon::ResetForTests();
    }
    // An absent button2 asks for a single choice, while an empty string still asks for two. Both
    // callbacks are null, so clicks do nothing.
    MessageBox* Show(int32_t seconds = 0, std::optional<std::string> button2 = std::string("No")) {
        return UICommon::ShowMessageBox("Title", "Message", "Yes", nullptr, button2, nullptr, seconds);
    }
    static float Z(MessageBox* box) { return engine::RectTransform::WorldPosition(box->gameObject()).z; }
    // Runs frames so that destruction queued by Destroy takes effect.
    void Frame(double dt = 1.0 / 60) { player.Step(dt); }

    std::shared_ptr<TemplateBundles> bundles = std::make_shared<TemplateBundles>();
};

// Depth grows by 10 for each box already open: 0, 10, 20. The template is requested again for each
// box.
TEST_F(UICommonTest, BoxesStackTenApart) {
    auto* a = Show();
    auto* b = Show();
    EXPECT_EQ(bundles->asked, (std::vector<std::string>{"MessageBox.prefab", "MessageBox.prefab"}));
    EXPECT_EQ(Z(a), 0);
    EXPECT_EQ(Z(b), 10);
    EXPECT_EQ(Z(Show()), 20);
}

TEST_F(UICommonTest, ClosingABoxRemovesEveryBoxAboveIt) {
    // A Ref tests false once its object is destroyed, which a raw pointer could not tell.
    engine::Ref<MessageBox> a = Show(), b = Show(), c = Show();
    b->Close();
    Frame();
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    EXPECT_EQ(Z(Show()), 10); // the next box sits where the closed one was

    // A box that is not on the stack removes nothing.
    auto* stray = GameObject::Create("Stray")->AddComponent<MessageBox>();
    // Two boxes are open at this point, at 0 and 10, so an untouched stack puts the next one at
    // 20.
    UICommon::RemoveMessageBox(stray);
    EXPECT_EQ(Z(Show()), 20);
}

TEST_F(UICommonTest, ButtonsAreLaidOutForOneOrTwoChoices) {
    auto* one = Show(0, std::nullopt);
    // A single button sits in the middle; with two they move 240 to either side at the same
    // height.
    EXPECT_EQ(engine::RectTransform::Of(one->button1->gameObject())->localPosition(), Vector3(0, -156, 0));
    EXPECT_FALSE(one->button2->gameObject()->activeSelf());
    EXPECT_EQ(one->button1->label->text(), "Yes");
    EXPECT_EQ(one->titleLabel->text(), "Title");
    EXPECT_EQ(one->messageLabel->text(), "Message");

    // An empty label is still a label: the second button stays visible, unlike with nullopt above.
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
    // The second button is hidden here, yet its handler can still be called and must cope with
    // having no callback.
    box->button2->OnClick(); // no callback set
    EXPECT_EQ(clicked, std::vector<MessageBox*>{box});
    Frame();
    EXPECT_FALSE(box->IsDestroyed()); // a button never closes its box
}

TEST_F(UICommonTest, MaskClickClosesOnlyWhenAllowed) {
    engine::Ref<MessageBox> box = Show();
    // A new box ignores clicks on the mask until outSideClosed is set.
    box->OnMaskClick();
    Frame();
    ASSERT_TRUE(box);
    box->outSideClosed = true;
    box->OnMaskClick();
    Frame();
    EXPECT_FALSE(box);
}

// The first frame is short, so the starting value 3 is seen before whole seconds pass. The next
// frames show 2 and 1, and the last two find the label hidden, which leaves three texts from five
// frames.
TEST_F(UICommonTest, CountdownShowsSecondsLeftThenHidesTheLabel) {
    auto* box = Show(3);
    auto* timer = box->timerLabel;
    std::vector<std::string> shown;
    for (int frame = 0; frame < 5; ++frame) {
        Frame(frame == 0 ? 1.0 / 60 : 1.0);
        if (timer->gameObject()->activeSelf()) shown.push_back(timer->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"00:00:03", "00:00:02", "00:00:01"}));
    EXPECT_FALSE(timer->gameObject()->activeSelf());
    EXPECT_FALSE(box->IsDestroyed()); // the box stays open

    // With 0 seconds no countdown starts: the label keeps its template text and stays inactive.
    auto* none = Show(0);
    Frame();
    EXPECT_EQ(none->timerLabel->text(), "template");
    EXPECT_FALSE(none->timerLabel->gameObject()->activeSelf());
}

TEST_F(UICommonTest, TimeSpanText) {
    EXPECT_EQ(MessageBox::FormatTimeSpan(90), "00:01:30");
    EXPECT_EQ(MessageBox::FormatTimeSpan(3661), "01:01:01");
    // 90061 is 86400 + 3661, so a day count and a dot come before the 01:01:01 of the line above.
    // Below one day that prefix is left out.
    EXPECT_EQ(MessageBox::FormatTimeSpan(90061), "1.01:01:01");
}

TEST_F(UICommonTest, WithoutABundleManagerNothingIsStacked) {
    GlobalBridge::SetBundleManager(nullptr);
    EXPECT_THROW(Show(), engine::ArgumentException);
    GlobalBridge::SetBundleManager(bundles);
    // Depth 0 shows that the failed call took no place on the stack.
    EXPECT_EQ(Z(Show()), 0);
}

// Both buttons are required even for a single choice, because the second one must then be hidden.
// The four combinations of missing button and choice count all throw.
TEST_F(UICommonTest, ATemplateWithoutAButtonIsAnErrorAndStacksNothing) {
    for (int missing : {1, 2}) {
        for (bool twoButtons : {false, true}) {
            bundles->prefab = std::make_shared<engine::ObjectTemplate>("MessageBox", [missing](GameObject* root) {
                BuildMessageBox(root);
                auto* box = root->GetComponent<MessageBox>();
                (missing == 1 ? box->button1 : box->button2) = nullptr;
            });
            EXPECT_THROW(Show(0, twoButtons ? std::optional<std::string>("No") : std::nullopt),
                         engine::InvalidOperationException)
                << missing << twoButtons;
        }
    }
    // With the full template back, the first box lands at 0, so none of the failures left an entry
    // behind.
    bundles->prefab = std::make_shared<engine::ObjectTemplate>("MessageBox", BuildMessageBox);
    EXPECT_EQ(Z(Show()), 0);
}

// The root's own layer decides whether the walk starts. A descendant that was changed later keeps
// its layer if the root already has the requested one.
TEST_F(UICommonTest, SetGameObjectLayerStopsAtARootThatAlreadyHasIt) {
    auto* root = GameObject::Create("Root");
    auto* child = Child(root, "Child");
    auto* grandChild = Child(child, "GrandChild");
    engine::Layers::Set(grandChild, 3);
    UICommon::SetGameObjectLayer(root, 5);
    EXPECT_EQ(engine::Layers::Get(root), 5);
    EXPECT_EQ(engine::Layers::Get(grandChild), 5);

    engine::Layers::Set(grandChild, 3);
    UICommon::SetGameObjectLayer(root, 5);
    EXPECT_EQ(engine::Layers::Get(grandChild), 3);
}

} // namespace
