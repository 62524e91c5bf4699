// The project's tag table and the tag of each game object. The engine's own tags are defined from the
// start; the project adds its others (AddTag) when it starts. An object carries its tag itself, so a
// destroyed object leaves nothing behind here. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace engine::render {

class Tags {
public:
    static void AddTag(const std::string& tag);
    static bool IsDefined(const std::string& tag);

    // "Untagged" until set. Setting a tag that is not defined raises an argument error.
    static std::string GetTag(const GameObject* go);
    static void SetTag(GameObject* go, const std::string& tag);
    static bool CompareTag(const GameObject* go, const std::string& tag) { return GetTag(go) == tag; }

    // The objects active in the hierarchy that carry the tag, scene by scene in load order, each scene's
    // roots in order and every root's subtree parent first. A tag that is not defined raises an argument
    // error.
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

    // Back to the engine's own tags.
    static void ResetForTests();
};

} // namespace engine::render
