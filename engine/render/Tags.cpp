#include "engine/render/Tags.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace engine::render {
namespace {
const std::vector<std::string> kEngineTags = {"Untagged",   "Respawn", "Finish",        "EditorOnly",
                                              "MainCamera", "Player",  "GameController"};

struct Tagged {
    std::weak_ptr<const Object> object;
    std::string tag;
};

// Below this many entries the table is never swept.
constexpr size_t kFirstSweep = 64;

struct Table {
    std::vector<std::string> tags = kEngineTags;
    // By instance id, which is never reused, so a destroyed object's entry can match nothing else.
    std::unordered_map<int, Tagged> objectTags;
    // The entries of objects gone (freed) are swept out when a tagging finds the table at this size, which
    // is then set to twice what is left: the table holds at most twice the most tagged objects there were
    // at one time, for an amortised constant cost per tagging.
    size_t sweepAt = kFirstSweep;
};

Table& T() {
    static Table table;
    return table;
}

void RequireDefined(const std::string& tag) {
    if (!Tags::IsDefined(tag)) throw ArgumentException("Tag: " + tag + " is not defined.", "tag");
}

void Collect(GameObject* go, const std::string& tag, std::vector<GameObject*>& out) {
    if (!go->activeInHierarchy()) return;
    if (Tags::GetTag(go) == tag) out.push_back(go);
    for (int i = 0; i < go->transform()->childCount(); ++i)
        Collect(go->transform()->GetChild(i)->gameObject(), tag, out);
}
} // namespace

void Tags::AddTag(const std::string& tag) {
    if (!tag.empty() && !IsDefined(tag)) T().tags.push_back(tag);
}

bool Tags::IsDefined(const std::string& tag) {
    return std::find(T().tags.begin(), T().tags.end(), tag) != T().tags.end();
}

std::string Tags::GetTag(const GameObject* go) {
    if (!go) return "Untagged";
    auto it = T().objectTags.find(go->GetInstanceID());
    return it == T().objectTags.end() ? "Untagged" : it->second.tag;
}

void Tags::SetTag(GameObject* go, const std::string& tag) {
    if (!go) throw ArgumentNullException("go");
    RequireDefined(tag);
    Table& t = T();
    if (t.objectTags.size() >= t.sweepAt) {
        std::erase_if(t.objectTags, [](const auto& entry) { return entry.second.object.expired(); });
        t.sweepAt = std::max(kFirstSweep, 2 * t.objectTags.size());
    }
    t.objectTags[go->GetInstanceID()] = {go->weak_from_this(), tag};
}

size_t Tags::EntryCount() { return T().objectTags.size(); }

std::vector<GameObject*> Tags::FindGameObjectsWithTag(const std::string& tag) {
    RequireDefined(tag);
    std::vector<GameObject*> out;
    for (Scene* scene : SceneManager::LoadedScenes())
        for (GameObject* root : scene->GetRootGameObjects())
            Collect(root, tag, out);
    return out;
}

void Tags::ResetForTests() {
    T() = Table{};
}

} // namespace engine::render
