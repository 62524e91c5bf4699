/*
 * Keeps a game object's place in the hierarchy and its list of components, and turns changes of
 * the active flag into hook calls. SetActive and Attach both end in RefreshActivation, the first
 * for the whole subtree, the second for the new behaviour alone. Children and components are held
 * by shared_ptr in their owner's list, so Detach and RemoveComponent work by dropping that
 * reference. Once teardown has started, the object reads as inactive, ignores SetActive and
 * refuses new components.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <algorithm>

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)), transform_(this) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
    Scene* scene = SceneManager::GetActiveScene();
    if (!scene) throw InvalidOperationException("GameObject::Create needs a running Player");
    auto go = std::make_shared<GameObject>(std::move(name));
    // Taken before the move below leaves `go` empty.
    GameObject* raw = go.get();
    scene->AddRoot(std::move(go));
    return raw;
}

namespace {
GameObject* FindIn(GameObject* go, const std::string& name) {
    // An inactive object hides its whole subtree, so the search goes no deeper.
    if (!go->activeInHierarchy()) return nullptr;
    if (go->Name() == name) return go;
    for (int i = 0; i < go->transform()->childCount(); ++i)
        if (auto* f = FindIn(go->transform()->GetChild(i)->gameObject(), name)) return f;
    return nullptr;
}
} // namespace

GameObject* GameObject::Find(const std::string& name) {
    auto scenes = SceneManager::LoadedScenes();
    // The roots of every scene are tried before any child: a root "Door" in the second scene wins
    // over a child "Door" in the first.
    for (Scene* s : scenes)
        for (GameObject* r : s->GetRootGameObjects())
            if (r->activeInHierarchy() && r->Name() == name) return r;
    for (Scene* s : scenes)
        for (GameObject* r : s->GetRootGameObjects())
            if (auto* f = FindIn(r, name)) return f;
    return nullptr;
}

Scene* GameObject::scene() const { return scene_; }

// Walks up towards the root; one inactive ancestor is enough for false, whatever this object's own
// flag says.
bool GameObject::activeInHierarchy() const {
    if (TeardownStarted() || !activeSelf_) return false;
    const Transform* p = transform_.parent();
    return p ? p->gameObject()->activeInHierarchy() : true;
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value || TeardownStarted()) return;
    activeSelf_ = value;
    RefreshActivation();
}

void GameObject::RefreshActivation() {
    DestroyHold hold; // a hook may destroy this object, or those it is reading
    // Components and children are walked through copies, since a hook may add or remove some and
    // so invalidate the iterators of the real lists.
    auto comps = components_;
    for (auto& c : comps)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->RefreshActivation();
    auto children = transform_.children_;
    for (auto& ch : children) ch->RefreshActivation();
}

void GameObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& ch : transform_.children_) ch->SetSceneRecursive(scene);
}

void GameObject::Attach(std::shared_ptr<Component> c) {
    if (TeardownStarted())
        throw InvalidOperationException("AddComponent on a game object that is being destroyed");
    Component* raw = c.get();
    // Owner and list entry are in place before OnAttached runs, so the hook can already reach its
    // game object and the other components.
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    CallGameCode([raw] { raw->OnAttached(); });
    if (auto* b = dynamic_cast<Behaviour*>(raw)) b->RefreshActivation();
}

void GameObject::RemoveComponent(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(), [c](auto& p) { return p.get() == c; });
    if (it != components_.end()) components_.erase(it);
}

void GameObject::SendMessage(const std::string& method, const std::string& value) {
    bool handled = false;
    auto comps = components_;
    for (auto& c : comps) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b || b->IsDestroyed()) continue;
        auto it = b->messages_.find(method);
        if (it == b->messages_.end()) continue;
        // Set before the call, so a handler that throws still counts as a receiver.
        handled = true;
        // From a copy: the handler may replace or clear itself while it runs.
        auto handler = it->second;
        CallGameCode([&] { handler(value); });
    }
    if (!handled) Debug::LogError("SendMessage " + method + " has no receiver!", this);
}

void GameObject::ForgetOwner() {
    transform_.parent_ = nullptr;
    scene_ = nullptr;
}

void GameObject::Detach() {
    // Erasing drops the parent's reference to this very object, so the caller must hold another;
    // Teardown does, in `going`. The parent_ pointer stays set until ForgetOwner.
    if (Transform* p = transform_.parent()) {
        auto& sib = p->children_;
        sib.erase(std::remove_if(sib.begin(), sib.end(), [this](auto& s) { return s.get() == this; }), sib.end());
    } else if (scene_) {
        scene_->RemoveRoot(this);
    }
}

} // namespace engine
