// A button of a message box: shows its label and hands its box to the click callback. It never closes
// the box itself; the callback decides (typically with MessageBox::Close).
#pragma once

#include "base/Callback.h"
#include "engine/core/Behaviour.h"

#include <string>

namespace engine {
class Image;
class Text;
} // namespace engine

class MessageBox;

class MessageBoxButton : public engine::Behaviour {
public:
    engine::Text* label = nullptr;
    engine::Image* sprite = nullptr;
    MessageBox* messageBox = nullptr;

    void SetData(const std::string& text, ZorvaHot::Callback<MessageBox*> OnClicked);
    // The click handler: calls the callback with messageBox when one is set.
    void OnClick();

private:
    ZorvaHot::Callback<MessageBox*> OnClicked_;
};
