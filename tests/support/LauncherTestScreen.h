// A launcher component with its screen (progress text and bar, dialog container) in the current scene,
// kept from starting its start-up routine, plus a recorder of the dialogs it shows that can press their
// first button: the retry dialog's "TryAgain".
//
// Needs a running Player (ManualFrameRunner). Record() installs a frame hook of that Player.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "launcher/HybridStart.h"
#include "launcher/HybridUI_MessageBox.h"

#include <memory>
#include <string>
#include <vector>

class LauncherTestScreen {
public:
    struct Log {
        std::vector<std::string> dialogs;  // each dialog's message, when it is shown
        std::vector<std::string> progress; // "<value> <text>" at every change, also several within a frame
        bool pressRetry = true;           // press the first button of each dialog
        size_t Count(const std::string& part) const {
            size_t n = 0;
            for (const auto& d : dialogs) n += d.find(part) != std::string::npos;
            return n;
        }
    };

    // startRoutine: let the component run its first frame (the whole start-up), as the scene does.
    explicit LauncherTestScreen(bool startRoutine = false) {
        auto* canvas = engine::GameObject::Create("Canvas");
        progressText_ = Child<engine::Text>(canvas, "text_ProgressDesc");
        progressBar_ = Child<engine::Image>(canvas, "img_Progress");
        auto* userId = Child<engine::Text>(canvas, "text_UserId");
        container_ = engine::GameObject::Create("ctn_MessageBox");
        container_->transform()->SetParent(canvas->transform());
        box_ = ZorvaHybrid::HybridUI_MessageBox::Build(container_);
        container_->SetActive(false);

        auto* go = engine::GameObject::Create("HybridStart");
        go->SetActive(false);
        launcher_ = go->AddComponent<ZorvaHybrid::HybridStart>();
        launcher_->ctn_MessageBox = container_;
        launcher_->canvas = canvas->transform();
        launcher_->text_ProgressDesc = progressText_;
        launcher_->img_Progress = progressBar_;
        launcher_->text_UserId = userId;
        go->SetActive(true);
        // A disabled component never gets its first frame; its routines still run.
        if (!startRoutine) launcher_->SetEnabled(false);
    }

    ~LauncherTestScreen() { *alive_ = false; }
    LauncherTestScreen(const LauncherTestScreen&) = delete;
    LauncherTestScreen& operator=(const LauncherTestScreen&) = delete;

    ZorvaHybrid::HybridStart& Launcher() { return *launcher_; }
    engine::GameObject* Container() { return container_; }

    // Records every progress point as it is set (the launcher writes the text, then the bar; a point is
    // seen when the bar's value changes) and the dialogs at the end of every frame, pressing "TryAgain" a
    // frame after a dialog appears while log->pressRetry is set. One recorder per screen: a second takes
    // the progress over.
    std::shared_ptr<Log> Record(engine::Player& player) {
        auto log = std::make_shared<Log>();
        auto seenShown = std::make_shared<bool>(false);
        progressBar_->SetFillListener([text = progressText_, log](float value) {
            log->progress.push_back(std::to_string(value).substr(0, 4) + " " + text->text());
        });
        player.AddFrameHook([this, alive = alive_, log, seenShown] {
            if (!*alive) return; // the Player keeps its hooks; this screen is gone
            const bool shown = container_->activeInHierarchy();
            if (shown && !*seenShown) log->dialogs.push_back(box_->text_Desc ? box_->text_Desc->text() : "");
            else if (shown && log->pressRetry) PressFirst();
            *seenShown = shown;
        });
        return log;
    }

    void PressFirst() {
        for (auto* go : box_->buttonList)
            if (!go->IsDestroyed())
                if (auto* b = go->GetComponent<engine::Button>()) {
                    b->Press();
                    return;
                }
    }

private:
    template <class T>
    static T* Child(engine::GameObject* parent, const char* name) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform());
        return go->AddComponent<T>();
    }

    engine::Text* progressText_ = nullptr;
    engine::Image* progressBar_ = nullptr;
    engine::GameObject* container_ = nullptr;
    ZorvaHybrid::HybridUI_MessageBox* box_ = nullptr;
    ZorvaHybrid::HybridStart* launcher_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
