/*
 * Stores a click callback and, on a press, passes it the box from messageBox, provided button and
 * box both still exist.
 */
#include "host/platform/MessageBoxButton.h"

#include "engine/ui/Text.h"
#include "host/platform/MessageBox.h"

void MessageBoxButton::SetData(const std::string& text, ZorvaHot::Callback<MessageBox*> OnClicked) {
    if (label) label->SetText(text);
    OnClicked_ = std::move(OnClicked);
}

void MessageBoxButton::OnClick() {
    if (!OnClicked_ || IsDestroyed()) return;
    MessageBox* box = messageBox.get();
    if (!box) return;
    auto callback = OnClicked_;
    engine::CallGameCode([&] { callback(box); });
}
