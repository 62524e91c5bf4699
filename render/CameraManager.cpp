/*
 * Serves two separate paths to a camera's stack. On the component path, registered base components
 * are sorted by depth, the last is switched on and the others off, and its stack is rebuilt from
 * the registered overlay cameras. On the host path, a camera goes straight into the stack taken by
 * SetCurrentBaseCamera, without entering the overlay list. If both paths reach the same base
 * camera, the next rebuild drops what the host inserted unless it is registered too.
 */
#include "render/CameraManager.h"

#include "engine/core/GameObject.h"
#include "host/bridge/GlobalBridge.h"
#include "render/CameraCtrl_Base.h"
#include "render/CameraCtrl_OverLay.h"

#include <algorithm>

using engine::Ref;
using engine::render::Camera;

namespace {
Ref<CameraManager> g_instance;

// The camera service as the host API holds it: the manager by a handle, so that the host API keeps no
// manager past its object (one that goes leaves no service behind) and serves nothing once it is gone.
class CameraService : public ICameraManager {
public:
    explicit CameraService(CameraManager* manager) : manager_(manager) {}
    void AddOverLayCamera(Camera* camera) override {
        if (CameraManager* m = manager_.get()) m->AddOverLayCamera(camera);
    }
    std::shared_ptr<Camera::Stack> CurrentCamStack() const override {
        CameraManager* m = manager_.get();
        return m ? m->CurrentCamStack() : nullptr;
    }

private:
    Ref<CameraManager> manager_;
};

template <class T>
bool Holds(const std::vector<Ref<T>>& list, const T* item) {
    // A destroyed entry reads as null, so a null `item` would match it; the Add methods turn null
    // away before asking.
    return std::any_of(list.begin(), list.end(), [item](const Ref<T>& r) { return r.get() == item; });
}
template <class T>
void EraseDestroyed(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}
} // namespace

CameraManager* CameraManager::Instance() { return g_instance.get(); }

void CameraManager::BuildTemplate(engine::GameObject* go) { go->AddComponent<CameraManager>(); }

void CameraManager::Awake() {
    g_instance = this;
    engine::Object::DontDestroyOnLoad(gameObject());
    GlobalBridge::SetCameraManager(std::make_shared<CameraService>(this));
    if (!audioListener) audioListener = gameObject()->GetComponentInChildren<engine::render::AudioListener>();
}

// Gives 1 for equal depths in either order, which the callers' `< 0` test reads as "not before".
// Two bases of depth 5 therefore keep their registration order under the stable sort, and the
// later one is elected.
int CameraManager::BaseCameraCtrlSort(CameraCtrl_Base* a, CameraCtrl_Base* b) { return a->depth < b->depth ? -1 : 1; }

int CameraManager::OverLayCameraSort(Camera* a, Camera* b) { return a->depth() < b->depth() ? -1 : 1; }

void CameraManager::PruneDestroyed() {
    EraseDestroyed(baseCameraCtrlList);
    EraseDestroyed(curOverlayCameraList);
}

void CameraManager::AddBaseCameraCtrl(CameraCtrl_Base* baseCameraCtrl) {
    if (!baseCameraCtrl || Holds(baseCameraCtrlList, baseCameraCtrl)) return;
    baseCameraCtrlList.emplace_back(baseCameraCtrl);
    Elect();
}

void CameraManager::RemoveBaseCameraCtrl(CameraCtrl_Base* baseCameraCtrl) {
    if (!Holds(baseCameraCtrlList, baseCameraCtrl)) return;
    std::erase_if(baseCameraCtrlList, [baseCameraCtrl](const Ref<CameraCtrl_Base>& r) { return r == baseCameraCtrl; });
    // Electing again promotes the next in line: with depths 0, 5 and 10, removing 10 switches 5
    // on.
    Elect();
}

// Only the deepest registered base camera stays on; the others are switched off but stay registered. One
// being destroyed (a scene unload takes them one at a time) is neither elected nor switched.
void CameraManager::Elect() {
    // Must come before the sort, whose comparison reads `depth` through each handle.
    PruneDestroyed();
    std::stable_sort(baseCameraCtrlList.begin(), baseCameraCtrlList.end(),
                     [](const Ref<CameraCtrl_Base>& a, const Ref<CameraCtrl_Base>& b) {
                         return BaseCameraCtrlSort(a.get(), b.get()) < 0;
                     });
    // Copy: switching a component runs its hooks, which must not see the list change under them.
    std::vector<Ref<CameraCtrl_Base>> list;
    for (const auto& r : baseCameraCtrlList)
        if (!r->TeardownStarted()) list.push_back(r);
    if (list.empty()) {
        // The overlay list is left alone, so the next base elected receives the overlays
        // registered so far.
        curBaseCameraCtrl = nullptr;
        return;
    }
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        CameraCtrl_Base* c = list[i].get();
        if (c && c->enabled()) {
            // With the flag left true, the disable hook would unregister the component and start
            // another election inside this one.
            c->openSetBaseCameraFunc = false;
            c->SetEnabled(false);
            c->openSetBaseCameraFunc = true;
        }
    }
    // Switched on only after the others are off; the ascending sort puts the greatest depth last.
    curBaseCameraCtrl = list.back();
    if (CameraCtrl_Base* c = curBaseCameraCtrl.get(); c && !c->enabled()) {
        c->openSetBaseCameraFunc = false;
        c->SetEnabled(true);
        c->openSetBaseCameraFunc = true;
    }
    GiveStackToBase();
}

void CameraManager::GiveStackToBase() {
    CameraCtrl_Base* base = curBaseCameraCtrl.get();
    if (!base) return;
    std::vector<Camera*> cams;
    for (auto& r : curOverlayCameraList)
        if (Camera* c = r.get()) cams.push_back(c);
    base->SetCameraStack(&cams);
}

void CameraManager::AddOverLayCamera(CameraCtrl_OverLay* overLayCamera) {
    Camera* cam = overLayCamera ? overLayCamera->GetCamera() : nullptr;
    if (!cam || Holds(curOverlayCameraList, cam)) return;
    EraseDestroyed(curOverlayCameraList);
    curOverlayCameraList.emplace_back(cam);
    std::stable_sort(curOverlayCameraList.begin(), curOverlayCameraList.end(),
                     [](const Ref<Camera>& a, const Ref<Camera>& b) { return OverLayCameraSort(a.get(), b.get()) < 0; });
    GiveStackToBase();
}

void CameraManager::RemoveOverLayCamera(CameraCtrl_OverLay* overLayCamera) {
    Camera* cam = overLayCamera ? overLayCamera->GetCamera() : nullptr;
    // The component's camera may already be gone and read as null; the pruning below then drops
    // its entry, and the rebuild still runs.
    if (cam) std::erase_if(curOverlayCameraList, [cam](const Ref<Camera>& r) { return r == cam; });
    EraseDestroyed(curOverlayCameraList);
    GiveStackToBase();
}

void CameraManager::AddOverLayCamera(Camera* camera) {
    // The shared stack can outlive its camera, so holding the stack is not enough: the camera's
    // handle is checked as well.
    if (!camera || camera->IsDestroyed() || !_currentCamStack || !_currentBase) return;
    auto& stack = *_currentCamStack;
    // Taken out first, so a camera added twice moves to its current depth instead of appearing
    // twice.
    std::erase(stack, camera);
    // With stack depths 1, 3, 5 and a new camera of depth 3, the search stops at 5 and the result
    // is 1, 3, 3, 5; with nothing deeper it goes to the end.
    auto at = std::find_if(stack.begin(), stack.end(), [camera](Camera* c) { return c->depth() > camera->depth(); });
    stack.insert(at, camera);
}

void CameraManager::SetCurrentBaseCamera(Camera* camera) {
    _currentBase = camera;
    _currentCamStack = camera ? camera->cameraStack() : nullptr;
}

void CameraManager::EnabledAudiuListener(bool enabled) {
    if (auto* l = audioListener.get()) l->SetEnabled(enabled);
}
