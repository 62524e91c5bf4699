// The game code's dialog service: message boxes made from the template "MessageBox.prefab" that the
// game code's bundle manager supplies, stacked by depth; removing a box removes every box above it.
//
// Main thread only. Invariant: the next box's depth is MessageBoxMargin times the number of boxes stacked.
#pragma once

#include "base/Callback.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

class MessageBox;

class UICommon {
public:
    UICommon() = delete;

    // Raises engine::ArgumentException when no template can be had (no bundle manager, or no such asset),
    // and engine::InvalidOperationException when the copy has no box or a button is none or destroyed;
    // nothing is stacked then. A label that is none or destroyed is left out. `button2Text` none shows one
    // centred button; an empty text is a button.
    static MessageBox* ShowMessageBox(const std::string& title, const std::string& message,
                                      const std::string& button1Text, ZorvaHot::Callback<MessageBox*> callBack1,
                                      const std::optional<std::string>& button2Text,
                                      ZorvaHot::Callback<MessageBox*> callBack2, int32_t timeDuration);
    // Takes `messageBox` and every box above it off the stack, destroying the objects of those above. A box
    // that is not on the stack (none among them) removes nothing; one destroyed meanwhile is still taken off.
    static void RemoveMessageBox(MessageBox* messageBox);
    static void ShowToast(const std::string& message) {}
    // Sets the layer of `go` and its descendants; a subtree whose root already has it is left alone.
    // Raises engine::ArgumentNullException when `go` is none or destroyed.
    static void SetGameObjectLayer(engine::GameObject* go, int32_t layer);

    // Forgets every stacked box, for tests.
    static void ResetForTests();

private:
    static void AddMessageBox(MessageBox* messageBox);

    struct Entry {
        MessageBox* box;               // identity
        engine::Ref<MessageBox> live;  // none once the box's object is gone
    };

    static inline const engine::Vector3 LeftButtonPosition{-240, -156, 0};
    static inline const engine::Vector3 RightButtonPosition{240, -156, 0};
    static inline const engine::Vector3 CenterButtonPosition{0, -156, 0};
    static inline std::vector<Entry> messageBoxStack;
    static constexpr int32_t MessageBoxMargin = 10;
    static inline int32_t currentMessageBoxZ = 0;
};
