// A loaded scene: the root game objects it owns.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    // The live root objects, in creation order.
    std::vector<GameObject*> GetRootGameObjects() const;

private:
    friend class Object;
    friend class GameObject;
    friend class Transform;
    friend class SceneManager;
    void AddRoot(std::shared_ptr<GameObject> go);
    std::shared_ptr<GameObject> RemoveRoot(GameObject* go);
    std::string name_;
    bool loaded_ = true;
    std::vector<std::shared_ptr<GameObject>> roots_;
};

} // namespace engine
