/*
 * Destroys objects in two stages: Teardown marks them, runs their hooks and detaches them, and
 * DestroyHold frees them later. Destroy goes through the current Player's queue, while
 * DestroyImmediate enters Teardown directly. Teardown hands its shared_ptrs to Held(), and the
 * outermost hold releases them. The depth counter and that list are plain globals without a lock,
 * so everything here must stay on one thread.
 */
#include "engine/core/Object.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

namespace engine {
namespace {
int g_nextId = 1;
int g_holdDepth = 0;

std::vector<std::shared_ptr<Object>>& Held() {
    static std::vector<std::shared_ptr<Object>> held;
    return held;
}
} // namespace

Object::Object(std::string name) : name_(std::move(name)), id_(g_nextId++) {}
Object::~Object() = default;

// With no current Player there is no queue: the object goes at once and `delay` has no effect.
void Object::Destroy(Object* obj, double delay) {
    if (!obj || obj->destroying_) return;
    if (Player* p = Player::Current()) p->QueueDestroy(obj, delay);
    else DestroyImmediate(obj);
}

void Object::DestroyImmediate(Object* obj) {
    if (obj) obj->DestroyNow();
}

DestroyHold::DestroyHold() { ++g_holdDepth; }

DestroyHold::~DestroyHold() {
    // With three nested holds the depth falls from 3 to 2 to 1, and only the last one runs the
    // loop below. The depth stays at 1 meanwhile, so a hold opened by a destructor ends here as an
    // inner one instead of entering the loop again.
    if (g_holdDepth > 1) {
        --g_holdDepth;
        return;
    }
    // Letting go may run destructors that destroy more; what they destroy is let go in the same loop.
    auto& held = Held();
    while (!held.empty()) {
        // Moved out so that destructors can add to Held() while this batch is freed. Owner
        // pointers are cut for the whole batch before any of it is let go.
        auto batch = std::move(held);
        held.clear();
        for (auto& o : batch) o->ForgetOwner();
        batch.clear();
    }
    --g_holdDepth;
}

void DestroyHold::Keep(std::vector<std::shared_ptr<Object>> going) {
    auto& held = Held();
    held.insert(held.end(), std::make_move_iterator(going.begin()), std::make_move_iterator(going.end()));
}

void Object::Teardown(const std::vector<Object*>& targets, TeardownHooks hooks) {
    // What goes, and what hooks destroy meanwhile, stays in memory until the outermost call has ended.
    DestroyHold hold;
    std::vector<std::shared_ptr<Object>> going;
    std::vector<Behaviour*> behaviours;
    std::vector<Object*> roots;
    auto take = [&](Object* o) {
        // Set on everything that goes before the first hook runs, so that a hook destroying one of
        // these objects again changes nothing.
        o->destroying_ = true;
        going.push_back(o->shared_from_this());
        if (auto* b = dynamic_cast<Behaviour*>(o)) behaviours.push_back(b);
    };
    auto takeTree = [&](auto& self, GameObject* go) -> void {
        take(go);
        for (auto& c : go->components_)
            if (!c->destroying_) take(c.get());
        for (int i = 0; i < go->transform()->childCount(); ++i)
            if (GameObject* ch = go->transform()->GetChild(i)->gameObject(); !ch->destroying_) self(self, ch);
    };
    for (Object* o : targets) {
        if (!o || o->destroying_) continue;
        roots.push_back(o);
        if (auto* go = dynamic_cast<GameObject*>(o)) takeTree(takeTree, go);
        else take(o);
    }
    // Nothing that goes is active any more, so this runs OnDisable where OnEnable ran, and never OnEnable.
    for (Behaviour* b : behaviours) b->RefreshActivation();
    for (Behaviour* b : behaviours) {
        b->StopAllCoroutines();
        if (b->awoken_ && hooks == TeardownHooks::All) CallGameCode([b] { b->OnDestroy(); });
    }
    for (auto& o : going) {
        o->destroyed_ = true;
        CallGameCode([&o] { o->OnTeardownEnd(); });
    }
    // Only the roots leave their owners; a descendant stays in its parent's list and a component
    // in its object's, and they go with them.
    for (Object* o : roots) {
        if (auto* go = dynamic_cast<GameObject*>(o)) go->Detach();
        else if (auto* c = dynamic_cast<Component*>(o); c && c->gameObject_) c->gameObject_->RemoveComponent(c);
    }
    DestroyHold::Keep(std::move(going));
}

void Object::DontDestroyOnLoad(Object* obj) {
    if (!obj || obj->destroying_) return;
    GameObject* go = dynamic_cast<GameObject*>(obj);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(obj)) go = c->gameObject();
    if (!go) return;
    // Scenes own roots only, so keeping a child keeps the whole tree it belongs to.
    GameObject* root = go->transform()->root()->gameObject();
    Scene* keep = SceneManager::DontDestroyOnLoadScene();
    if (!keep || root->scene() == keep) return;
    auto owned = root->scene()->RemoveRoot(root);
    if (owned) keep->AddRoot(std::move(owned));
}

} // namespace engine
