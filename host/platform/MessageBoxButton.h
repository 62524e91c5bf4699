// A button of a message box: shows its label and hands its box to the click callback. It never closes
// the box itself; the callback decides (typically with MessageBox::Close). Its parts are held by handles
// that read as none once destroyed: a label that is gone shows nothing, and a press does nothing once the
// button or its box is gone.
#pragma once

#include "base/Callback.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

#include <string>

namespace engine {
class Image;
class Text;
} // namespace engine

class MessageBox;

class MessageBoxButton : public engine::Behaviour {
public:
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Image> sprite;
    engine::Ref<MessageBox> messageBox;

    void SetData(const std::string& text, ZorvaHot::Callback<MessageBox*> OnClicked);
    // The click handler: calls the callback with messageBox when one is set, from a copy and through
    // CallGameCode, so the callback may set another (or none) on this button and its error is logged.
    void OnClick();

private:
    ZorvaHot::Callback<MessageBox*> OnClicked_;
};
