/*
 * Holds one click callback, which each SetData replaces, and hands it the messageBox pointer on a
 * click.
 */
#include "host/platform/MessageBoxButton.h"

#include "engine/ui/Text.h"

void MessageBoxButton::SetData(const std::string& text, ZorvaHot::Callback<MessageBox*> OnClicked) {
    if (label) label->SetText(text);
    OnClicked_ = std::move(OnClicked);
}

void MessageBoxButton::OnClick() {
    if (OnClicked_) OnClicked_(messageBox);
}
