// The launcher's one dialog: a title, a message and a row of buttons cloned from a hidden template.
//
// Main thread only. Init refills the dialog (old buttons are destroyed at the end of the frame); a button
// press hides the dialog's object before the button's action runs.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/io/Resources.h"
#include "launcher/ButtonInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class SpriteAtlas;
class Sprite;
class Text;
} // namespace engine

namespace ZorvaHybrid {

class HybridUI_MessageBox : public engine::Behaviour {
public:
    // Scene-set parts. `atlas` is replaced by the package atlas "initial_hybrid" when the component wakes.
    std::shared_ptr<engine::SpriteAtlas> atlas;
    engine::Text* text_Title = nullptr;
    engine::Text* text_Desc = nullptr;
    engine::GameObject* _buttonTemplate = nullptr;
    // Fills each clone of the template: the engine has no object copy, so a clone is the template's
    // layout built again (the standard button layout unless the scene sets its own).
    engine::TemplateFactory buttonFactory;
    std::vector<engine::GameObject*> buttonList;

    static constexpr const char* AtlasName = "initial_hybrid";

    // Title (the text of "warm_prompt" when empty or missing), message, and one button per info (one blue
    // "yes" button that only closes the dialog when there are none).
    void Init(const std::string& message, const std::optional<std::string>& title, const std::vector<ButtonInfo>& infos);
    // The atlas sprite of that name; none without an atlas or when the atlas lacks it.
    std::shared_ptr<engine::Sprite> GetSprite(const std::string& name) const;

    // Fills `container` with the standard dialog layout: "Title" and "Desc" texts and a hidden button
    // template under a "Buttons" row, and this component wired to them.
    static HybridUI_MessageBox* Build(engine::GameObject* container);

protected:
    void Awake() override;

private:
    void AddButton(int index, const ButtonInfo& info);
};

} // namespace ZorvaHybrid
