// The one camera manager: elects the base camera among registered base camera components, gives it the
// registered overlay cameras as its stack, and serves the host API's camera service.
//
// Main thread only. Made from the packaged object template "CameraManager" (BuildTemplate); when created
// it becomes Instance, survives scene loads and installs itself in GlobalBridge (by a handle: a manager
// that is gone serves nothing). A later manager replaces an earlier one. Destroyed components leave the
// lists at the next change (they read as none).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/render/AudioListener.h"
#include "engine/render/Camera.h"
#include "host/bridge/ICameraManager.h"
#include "render/CameraCtrl_Base.h"
#include "render/CameraCtrl_OverLay.h"

#include <memory>
#include <vector>

namespace engine {
class GameObject;
}

class CameraManager : public engine::Behaviour, public ICameraManager {
public:
    // The manager, or null while none exists.
    static CameraManager* Instance();
    // Fills the template's game object: the manager component.
    static void BuildTemplate(engine::GameObject* go);

    void AddBaseCameraCtrl(CameraCtrl_Base* baseCameraCtrl);
    void RemoveBaseCameraCtrl(CameraCtrl_Base* baseCameraCtrl);
    void AddOverLayCamera(CameraCtrl_OverLay* overLayCamera);
    void RemoveOverLayCamera(CameraCtrl_OverLay* overLayCamera);

    // Camera service: moves `camera` within the current stack to its place by depth (after equal depths).
    // Does nothing before CurrentBaseCamera is written, or once that camera is gone.
    void AddOverLayCamera(engine::render::Camera* camera) override;
    // The live stack of CurrentBaseCamera; null before it is written.
    std::shared_ptr<engine::render::Camera::Stack> CurrentCamStack() const override { return _currentCamStack; }

    engine::render::Camera* CurrentBaseCamera() const { return _currentBase.get(); }
    // Takes that camera's live stack as the current stack; null clears both.
    void SetCurrentBaseCamera(engine::render::Camera* camera);

    void EnabledAudiuListener(bool enabled);

    // The audio listener, for the template; found on the object or its children when not set.
    void SetAudioListener(engine::render::AudioListener* listener) { audioListener = listener; }

    // For tests: the elected base camera component, or null.
    CameraCtrl_Base* curBaseCameraCtrlForTest() const { return curBaseCameraCtrl.get(); }

protected:
    void Awake() override;

private:
    static int BaseCameraCtrlSort(CameraCtrl_Base* a, CameraCtrl_Base* b);
    static int OverLayCameraSort(engine::render::Camera* a, engine::render::Camera* b);
    void Elect();
    void PruneDestroyed();
    void GiveStackToBase();

    std::vector<engine::Ref<CameraCtrl_Base>> baseCameraCtrlList;
    engine::Ref<CameraCtrl_Base> curBaseCameraCtrl;
    std::vector<engine::Ref<engine::render::Camera>> curOverlayCameraList;
    engine::Ref<engine::render::AudioListener> audioListener;
    engine::Ref<engine::render::Camera> _currentBase;
    std::shared_ptr<engine::render::Camera::Stack> _currentCamStack;
};
