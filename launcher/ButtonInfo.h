// The description of one launcher dialog button: its background sprite, its label and its action.
#pragma once

#include <functional>
#include <string>

namespace ZorvaHybrid {

class HybridUI_MessageBox;

class ButtonInfo {
public:
    static constexpr const char* ButtonBlue = "btn_blue";
    static constexpr const char* ButtonRed = "btn_red";
    static constexpr const char* ButtonYellow = "btn_yellow";

    // Runs with the dialog after the press has hidden it; may show the dialog again.
    using Action = std::function<void(HybridUI_MessageBox* messageBox)>;

    ButtonInfo() = default;
    ButtonInfo(std::string bg, std::string text, Action callback = {})
        : btnBg(std::move(bg)), Text(std::move(text)), Callback(std::move(callback)) {}

    // The sprite name in the dialog's atlas.
    std::string btnBg = ButtonBlue;
    std::string Text;
    Action Callback;
};

} // namespace ZorvaHybrid
