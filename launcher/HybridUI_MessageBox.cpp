/*
 * Lays out the launcher dialog in code and refills it for each message. Build wires the parts
 * while the container is inactive, and Awake loads the atlas once the object is active. Init then
 * sets the texts and replaces the buttons, and each new button asks GetSprite for its background,
 * so one filled before the atlas is loaded gets no sprite.
 */
#include "launcher/HybridUI_MessageBox.h"

#include "engine/core/GameObject.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/ui/Text.h"
#include "launcher/HybridUI_Button.h"
#include "launcher/Multilanguage.h"

namespace ZorvaHybrid {

void HybridUI_MessageBox::Awake() {
    auto text = engine::Resources::LoadText(AtlasName);
    atlas = text ? engine::SpriteAtlas::FromJson(AtlasName, *text) : nullptr;
}

std::shared_ptr<engine::Sprite> HybridUI_MessageBox::GetSprite(const std::string& name) const {
    return atlas ? atlas->GetSprite(name) : nullptr;
}

void HybridUI_MessageBox::Init(const std::string& message, const std::optional<std::string>& title,
                               const std::vector<ButtonInfo>& infos) {
    const std::string shownTitle = title && !title->empty() ? *title : Multilanguage::GetString("warm_prompt");
    if (text_Title) text_Title->SetText(shownTitle);
    if (text_Desc) text_Desc->SetText(message);

    // The list is emptied at once, so the next Init cannot destroy the same objects twice.
    for (auto* go : buttonList)
        if (go) engine::Object::Destroy(go);
    buttonList.clear();

    if (!infos.empty()) {
        for (size_t i = 0; i < infos.size(); ++i) AddButton(static_cast<int>(i), infos[i]);
    } else {
        // No action is given, so a press just hides the dialog.
        AddButton(0, ButtonInfo(ButtonInfo::ButtonBlue, Multilanguage::GetString("yes")));
    }
}

void HybridUI_MessageBox::AddButton(int /*index*/, const ButtonInfo& info) {
    if (!_buttonTemplate) return;
    auto* clone = engine::GameObject::Create(_buttonTemplate->Name() + "(Clone)");
    // Kept inactive while it is filled, so the button's Awake runs at SetActive(true), when its
    // `button` part exists to take the click listener.
    clone->SetActive(false);
    if (buttonFactory) buttonFactory(clone);
    else HybridUI_Button::Build(clone);
    clone->transform()->SetParent(_buttonTemplate->transform()->parent());
    clone->SetActive(true);
    if (auto* button = clone->GetComponent<HybridUI_Button>()) button->SetData(this, info);
    buttonList.push_back(clone);
}

HybridUI_MessageBox* HybridUI_MessageBox::Build(engine::GameObject* container) {
    const bool wasActive = container->activeSelf();
    container->SetActive(false);
    auto make = [](const char* name, engine::GameObject* parent) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform());
        return go;
    };
    auto* box = container->AddComponent<HybridUI_MessageBox>();
    box->text_Title = make("Title", container)->AddComponent<engine::Text>();
    box->text_Desc = make("Desc", container)->AddComponent<engine::Text>();
    auto* row = make("Buttons", container);
    box->_buttonTemplate = make("Button", row);
    HybridUI_Button::Build(box->_buttonTemplate);
    // Stays hidden for good: AddButton uses only its name and its parent row.
    box->_buttonTemplate->SetActive(false);
    container->SetActive(wasActive);
    return box;
}

} // namespace ZorvaHybrid
