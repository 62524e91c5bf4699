// The dialog template "MessageBox.prefab" as the game code's bundle would hold it, and a bundle manager
// that gives it, for the dialog tests.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/ui/Text.h"
#include "host/bridge/IBundleManager.h"
#include "host/platform/MessageBox.h"
#include "host/platform/MessageBoxButton.h"

#include <memory>
#include <string>
#include <vector>

inline engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform());
    return go;
}

// The dialog template as the game code's bundle would hold it.
inline void BuildMessageBox(engine::GameObject* root) {
    auto* box = root->AddComponent<MessageBox>();
    box->titleLabel = Child(root, "Title")->AddComponent<engine::Text>();
    box->messageLabel = Child(root, "Message")->AddComponent<engine::Text>();
    auto* timer = Child(root, "Timer");
    box->timerLabel = timer->AddComponent<engine::Text>();
    box->timerLabel->SetText("template");
    timer->SetActive(false);
    for (auto* slot : {&box->button1, &box->button2}) {
        auto* b = Child(root, slot == &box->button1 ? "Button1" : "Button2");
        auto* button = b->AddComponent<MessageBoxButton>();
        button->label = Child(b, "Label")->AddComponent<engine::Text>();
        button->messageBox = box;
        *slot = button;
    }
}

class TemplateBundles : public IBundleManager {
public:
    AssetPtr GetAsset(const std::string& name, AssetType type) override {
        return GetAsset(name, type, false);
    }
    AssetPtr GetAsset(const std::string& name, AssetType type, bool doSmobe) override {
        asked.push_back(name);
        if (name != "MessageBox.prefab" || type != AssetOf<engine::ObjectTemplate>()) return nullptr;
        return std::const_pointer_cast<engine::ObjectTemplate>(prefab);
    }
    std::shared_ptr<engine::AssetBundle> GetBundle(const std::string&, bool) override { return nullptr; }
    void UnloadBundle(const std::string&) override {}
    void Clear(bool) override {}

    std::shared_ptr<const engine::ObjectTemplate> prefab =
        std::make_shared<engine::ObjectTemplate>("MessageBox", BuildMessageBox);
    std::vector<std::string> asked;
};
