/*
 * Keeps the shared pointers that own a scene's root objects: AddRoot passes the scene down the
 * object's subtree before storing it, and RemoveRoot hands ownership back to the caller.
 */
#include "engine/core/Scene.h"

#include "engine/core/GameObject.h"

#include <algorithm>

namespace engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (auto& r : roots_)
        if (!r->IsDestroyed()) out.push_back(r.get());
    return out;
}

void Scene::AddRoot(std::shared_ptr<GameObject> go) {
    go->SetSceneRecursive(this);
    roots_.push_back(std::move(go));
}

std::shared_ptr<GameObject> Scene::RemoveRoot(GameObject* go) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [go](auto& r) { return r.get() == go; });
    // An object that isn't a root here is an ordinary case.
    if (it == roots_.end()) return nullptr;
    auto owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

} // namespace engine
