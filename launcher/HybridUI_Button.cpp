#include "launcher/HybridUI_Button.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "launcher/HybridUI_MessageBox.h"

namespace ZorvaHybrid {

void HybridUI_Button::Awake() {
    if (button) button->AddListener([this] { OnClick(); });
}

void HybridUI_Button::SetData(HybridUI_MessageBox* box, const ButtonInfo& info) {
    messageBox = box;
    if (image) image->SetSprite(box ? box->GetSprite(info.btnBg) : nullptr);
    if (text) text->SetText(info.Text);
    callback_ = info.Callback;
}

void HybridUI_Button::OnClick() {
    // Hidden first, so that the action may show the dialog again with new content.
    if (messageBox && messageBox->gameObject()) messageBox->gameObject()->SetActive(false);
    if (callback_) {
        auto action = callback_; // the action may refill the dialog and destroy this button
        action(messageBox);
    }
}

HybridUI_Button* HybridUI_Button::Build(engine::GameObject* go) {
    // Built inactive, so that Awake finds the parts wired.
    const bool wasActive = go->activeSelf();
    go->SetActive(false);
    auto* label = engine::GameObject::Create("Text");
    label->transform()->SetParent(go->transform());
    auto* c = go->AddComponent<HybridUI_Button>();
    c->button = go->AddComponent<engine::Button>();
    c->image = go->AddComponent<engine::Image>();
    c->text = label->AddComponent<engine::Text>();
    go->SetActive(wasActive);
    return c;
}

} // namespace ZorvaHybrid
