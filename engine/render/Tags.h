// The project's tag table and the tag of each game object. The engine's own tags are defined from the
// start; the project adds its others (AddTag) when it starts. Main thread only.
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

    // The objects the table holds a tag for: every tagged object not yet freed, and the entries of freed ones
    // not yet swept out. A tagging sweeps those out once the table has reached twice what its last sweep
    // left (64 at least), and nothing else does: the table never holds more than twice the most tagged
    // objects there were at one time (or 64), and when many go at once their entries stay until taggings
    // fill the table up again, each keeping its freed object's allocation. For tests.
    static size_t EntryCount();

    // Back to the engine's own tags; every object reads "Untagged" again.
    static void ResetForTests();
};

} // namespace engine::render
