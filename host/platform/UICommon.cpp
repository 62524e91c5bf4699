/*
 * Builds message boxes from a template, stacks them by depth and takes them down again, and sets
 * layers on object trees. ShowMessageBox checks the copy and fills in its texts and buttons before
 * AddMessageBox places and stacks it, so a box that fails the checks never reaches the stack.
 * AddMessageBox and RemoveMessageBox share the stack and the next depth, and both recompute the
 * depth from the stack's size after changing it.
 */
#include "host/platform/UICommon.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/ui/Layers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "host/bridge/GlobalBridge.h"
#include "host/platform/MessageBox.h"
#include "host/platform/MessageBoxButton.h"

#include <algorithm>

MessageBox* UICommon::ShowMessageBox(const std::string& title, const std::string& message,
                                     const std::string& button1Text, ZorvaHot::Callback<MessageBox*> callBack1,
                                     const std::optional<std::string>& button2Text,
                                     ZorvaHot::Callback<MessageBox*> callBack2, int32_t timeDuration) {
    auto prefab = GlobalBridge::BundleManager_GetAsset<const engine::ObjectTemplate>("MessageBox.prefab", false);
    if (!prefab) throw engine::ArgumentException("The Object you want to instantiate is null.", "original");
    // The template's builder and the hooks it runs are game code: whatever they destroy stays readable
    // (as none) until the box is set up.
    engine::DestroyHold hold;
    engine::GameObject* go = prefab->Instantiate();
    // Hooks run by Instantiate may already have destroyed the copy, so it is tested before its
    // component is looked up.
    auto* box = go->IsDestroyed() ? nullptr : go->GetComponent<MessageBox>();
    if (!box) {
        engine::Object::DestroyImmediate(go);
        throw engine::InvalidOperationException("MessageBox.prefab holds no MessageBox");
    }

    MessageBoxButton* button1 = box->button1.get();
    MessageBoxButton* button2 = box->button2.get();
    if (!button1 || !button2) {
        const std::string missing = button1 ? "button2" : "button1";
        // The rejected copy is destroyed before raising, so no half-built box stays behind.
        engine::Object::DestroyImmediate(go);
        throw engine::InvalidOperationException("MessageBox.prefab has no " + missing);
    }
    if (engine::Text* label = box->messageLabel.get()) label->SetText(message);
    if (engine::Text* label = box->titleLabel.get()) label->SetText(title);
    button1->SetData(button1Text, std::move(callBack1));
    if (button2Text) {
        button2->SetData(*button2Text, std::move(callBack2));
        engine::RectTransform::Of(button1->gameObject())->SetLocalPosition(LeftButtonPosition);
        engine::RectTransform::Of(button2->gameObject())->SetLocalPosition(RightButtonPosition);
    } else {
        engine::RectTransform::Of(button1->gameObject())->SetLocalPosition(CenterButtonPosition);
        button2->gameObject()->SetActive(false);
    }
    // Zero or a negative duration starts no timer.
    if (timeDuration > 0) box->StartTimer(timeDuration);
    AddMessageBox(box);
    return box;
}

void UICommon::AddMessageBox(MessageBox* messageBox) {
    engine::GameObject* go = messageBox->gameObject();
    // The first box is placed at depth 0, the second at 10 and the third at 20.
    engine::RectTransform::Of(go)->SetPosition({0, 0, static_cast<float>(currentMessageBoxZ)});
    messageBoxStack.push_back({messageBox, engine::Ref<MessageBox>(messageBox)});
    currentMessageBoxZ = MessageBoxMargin * static_cast<int32_t>(messageBoxStack.size());
    // Re-activating puts the box in front of its siblings' draw order.
    go->SetActive(false);
    go->SetActive(true);
}

void UICommon::RemoveMessageBox(MessageBox* messageBox) {
    auto it = std::find_if(messageBoxStack.begin(), messageBoxStack.end(),
                           [messageBox](const Entry& e) { return e.box == messageBox; });
    if (it != messageBoxStack.end()) {
        size_t at = static_cast<size_t>(it - messageBoxStack.begin());
        messageBoxStack.erase(it);
        while (messageBoxStack.size() > at) {
            // Copied because the erase ends the life of the element. The entry leaves the stack
            // before its object is destroyed, so a removal of the same box triggered by the
            // destruction finds nothing. With A, B and C stacked, removing A takes off A, then B,
            // then C, and destroys the objects of B and C; that of A is left to the caller.
            Entry above = messageBoxStack[at];
            messageBoxStack.erase(messageBoxStack.begin() + static_cast<std::ptrdiff_t>(at));
            if (MessageBox* b = above.live.get()) engine::Object::Destroy(b->gameObject());
        }
    }
    currentMessageBoxZ = MessageBoxMargin * static_cast<int32_t>(messageBoxStack.size());
}

void UICommon::SetGameObjectLayer(engine::GameObject* go, int32_t layer) {
    if (!go) throw engine::ArgumentNullException("go");
    if (go->IsDestroyed())
        throw engine::ArgumentNullException(
            "go",
            "The object of type 'GameObject' has been destroyed but you are still trying to access it.");
    // This also ends the descent: a child already on the layer keeps its own children as they are,
    // even when those are on another layer.
    if (engine::Layers::Get(go) == layer) return;
    engine::Layers::Set(go, layer);
    engine::Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) SetGameObjectLayer(t->GetChild(i)->gameObject(), layer);
}

void UICommon::ResetForTests() {
    // The boxes' objects are not destroyed, only forgotten.
    messageBoxStack.clear();
    currentMessageBoxZ = 0;
}
