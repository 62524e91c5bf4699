/*
 * Builds the launcher's scene in code: a canvas with progress text, progress bar, user id text and
 * message box, and beside it the object that carries the launcher component. Register hands the
 * builder and the templates to the engine, so it has to run before the scene is loaded by name.
 * The builder then stores the widgets in one shared record, which Screen gives out; until the
 * scene is built, that record holds none of them.
 */
#include "LauncherScene.h"

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/io/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "launcher/HybridStart.h"
#include "launcher/HybridUI_MessageBox.h"
#include "launcher/Reporter.h"
#include "render/CameraManager.h"

namespace {

// Written at the end of each build, so it refers to the scene built last.
LauncherScreen g_screen;

template <class T>
T* AddChild(engine::GameObject* parent, const char* name) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform());
    return go->AddComponent<T>();
}

void BuildLauncherScene() {
    auto* canvas = engine::GameObject::Create("Canvas");
    auto* progressText = AddChild<engine::Text>(canvas, "text_ProgressDesc");
    auto* progressBar = AddChild<engine::Image>(canvas, "img_Progress");
    progressBar->SetFillAmount(0);
    auto* userId = AddChild<engine::Text>(canvas, "text_UserId");

    auto* container = engine::GameObject::Create("ctn_MessageBox");
    container->transform()->SetParent(canvas->transform());
    auto* box = ZorvaHybrid::HybridUI_MessageBox::Build(container);
    // Hidden only after Build has set up its content; the launcher gets the container to work
    // with.
    container->SetActive(false);

    // The launcher's scene-bound fields are in place before it wakes, as the scene's serialized fields are.
    auto* launcherGo = engine::GameObject::Create("HybridStart");
    launcherGo->SetActive(false);
    auto* launcher = launcherGo->AddComponent<ZorvaHybrid::HybridStart>();
    launcher->ctn_MessageBox = container;
    launcher->canvas = canvas->transform();
    launcher->text_ProgressDesc = progressText;
    launcher->img_Progress = progressBar;
    launcher->text_UserId = userId;
    launcherGo->SetActive(true);

    g_screen = LauncherScreen{progressText, progressBar, userId, box};
}

} // namespace

void LauncherScene::Register() {
    engine::SceneManager::RegisterScene(Name, BuildLauncherScene);
    // Adds nothing to the object: the name merely has to be registered as a template.
    engine::Resources::RegisterTemplate("EventSystem", [](engine::GameObject*) {});
    ZorvaHybrid::Reporter::RegisterTemplate();
    engine::Resources::RegisterTemplate("CameraManager", &CameraManager::BuildTemplate);
}

const LauncherScreen& LauncherScene::Screen() { return g_screen; }
