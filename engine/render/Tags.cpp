#include "engine/render/Tags.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <algorithm>

namespace engine::render {
namespace {
const std::vector<std::string> kEngineTags = {"Untagged",   "Respawn", "Finish",        "EditorOnly",
                                              "MainCamera", "Player",  "GameController"};

struct Table {
    std::vector<std::string> tags = kEngineTags;
};

Table& T() {
    static Table table;
    return table;
}

void RequireDefined(const std::string& tag) {
    if (!Tags::IsDefined(tag)) throw ArgumentException("Tag: " + tag + " is not defined.", "tag");
}

void Collect(GameObject* go, const std::string& tag, std::vector<GameObject*>& out) {
    // An inactive object ends the walk here, so its children are not visited either.
    if (!go->activeInHierarchy()) return;
    // Compares through GetTag, so a search for "Untagged" also finds objects that never had a tag
    // set.
    if (Tags::GetTag(go) == tag) out.push_back(go);
    for (int i = 0; i < go->transform()->childCount(); ++i)
        Collect(go->transform()->GetChild(i)->gameObject(), tag, out);
}
} // namespace

void Tags::AddTag(const std::string& tag) {
    // Empty and already defined names are ignored, so repeating a call adds nothing.
    if (!tag.empty() && !IsDefined(tag)) T().tags.push_back(tag);
}

bool Tags::IsDefined(const std::string& tag) {
    return std::find(T().tags.begin(), T().tags.end(), tag) != T().tags.end();
}

std::string Tags::GetTag(const GameObject* go) {
    return !go || go->tag_.empty() ? "Untagged" : go->tag_;
}

void Tags::SetTag(GameObject* go, const std::string& tag) {
    if (!go) throw ArgumentNullException("go");
    RequireDefined(tag);
    go->tag_ = tag == "Untagged" ? std::string() : tag;
}

std::vector<GameObject*> Tags::FindGameObjectsWithTag(const std::string& tag) {
    RequireDefined(tag);
    std::vector<GameObject*> out;
    for (Scene* scene : SceneManager::LoadedScenes())
        for (GameObject* root : scene->GetRootGameObjects())
            Collect(root, tag, out);
    return out;
}

void Tags::ResetForTests() {
    // A fresh Table copies the engine tags again and starts with no object entries.
    T() = Table{};
}

} // namespace engine::render
