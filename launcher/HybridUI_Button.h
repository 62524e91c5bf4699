// The component of one launcher dialog button: a press hides the dialog, then runs the button's action.
#pragma once

#include "engine/core/Behaviour.h"
#include "launcher/ButtonInfo.h"

namespace engine {
class Button;
class Image;
class Text;
class GameObject;
} // namespace engine

namespace ZorvaHybrid {

class HybridUI_MessageBox;

class HybridUI_Button : public engine::Behaviour {
public:
    // Scene-set parts.
    engine::Button* button = nullptr;
    engine::Image* image = nullptr;
    engine::Text* text = nullptr;
    HybridUI_MessageBox* messageBox = nullptr;

    const ButtonInfo::Action& Callback() const { return callback_; }
    void SetCallback(ButtonInfo::Action a) { callback_ = std::move(a); }

    // Keeps the dialog; sets the background sprite (none without an atlas), the label and the action.
    void SetData(HybridUI_MessageBox* box, const ButtonInfo& info);
    // Hides the dialog's object, then calls the action with the dialog.
    void OnClick();

    // Fills `go` with the standard button layout: a clickable Button, its background Image, a child
    // "Text" label and this component wired to them.
    static HybridUI_Button* Build(engine::GameObject* go);

protected:
    // Registers OnClick as the click handler of `button`.
    void Awake() override;

private:
    ButtonInfo::Action callback_;
};

} // namespace ZorvaHybrid
