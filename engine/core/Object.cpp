#include "engine/core/Object.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

namespace engine {
namespace {
int g_nextId = 1;
}

Object::Object(std::string name) : name_(std::move(name)), id_(g_nextId++) {}
Object::~Object() = default;

void Object::DestroyNow() { destroyed_ = true; }

void Object::Destroy(Object* obj, double delay) {
    if (!obj || obj->destroyed_ || obj->destroyQueued_) return;
    if (Player* p = Player::Current()) p->QueueDestroy(obj, delay);
    else DestroyImmediate(obj);
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj || obj->destroyed_) return;
    auto keep = obj->shared_from_this();
    obj->DestroyNow();
}

void Object::DontDestroyOnLoad(Object* obj) {
    if (!obj || obj->destroyed_) return;
    GameObject* go = dynamic_cast<GameObject*>(obj);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(obj)) go = c->gameObject();
    if (!go) return;
    GameObject* root = go->transform()->root()->gameObject();
    Scene* keep = SceneManager::DontDestroyOnLoadScene();
    if (!keep || root->scene() == keep) return;
    auto owned = root->scene()->RemoveRoot(root);
    if (owned) keep->AddRoot(std::move(owned));
}

} // namespace engine
