// What the render side leaves behind a Player: once it is gone, no handler, registry or static refers to
// what it freed, also what its shutdown's cut freed (objects that hooks kept making while it shut down).
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Pipeline.h"
#include "engine/render/RenderPipelineManager.h"
#include "host/bridge/GlobalBridge.h"
#include "render/CameraCtrl_Base.h"
#include "render/CameraManager.h"
#include "render/CommonRender_GrabScreen.h"
#include "render/CommonRender_RenderObject.h"
#include "render/CommonRender_ScreenBloom.h"
#include "render/CommonRender_ScreenEffect.h"
#include "render/Common_RenderFeature.h"
#include "render/MirrorFlipCamera.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

struct Effect : CommonRender_ScreenEffect {
    void RenderAction(CommandBuffer&, RenderingData&, ScreenEffect_RenderPass&) override {}
};

int g_made = 0;
void MakeRegisteredCamera();

// Its destroy hook makes the next manager and camera, so that the shutdown's last round leaves a pair to
// its cut.
struct Respawner : Behaviour {
    void OnDestroy() override {
        if (g_made < 20) MakeRegisteredCamera();
    }
};

// A manager, and a camera with every render component that registers something, registered with it: the
// mirror's pipeline handlers, the base camera component, an entry in each of the four registries, the
// camera service's current stack.
void MakeRegisteredCamera() {
    ++g_made;
    CameraManager::BuildTemplate(GameObject::Create("CameraManager"));
    GameObject* go = GameObject::Create("registered");
    auto* cam = go->AddComponent<Camera>();
    go->AddComponent<MirrorFlipCamera>();
    go->AddComponent<CameraCtrl_Base>();
    go->AddComponent<CommonRender_GrabScreen>();
    go->AddComponent<CommonRender_ScreenBloom>();
    go->AddComponent<CommonRender_RenderObject>();
    go->AddComponent<Effect>();
    go->AddComponent<Respawner>();
    CameraManager::Instance()->SetCurrentBaseCamera(cam);
}

std::vector<size_t> RegistrySizes() {
    return {Common_RenderFeature::cam2GrabScreen.size(), Common_RenderFeature::cam2ScreenBloom.size(),
            Common_RenderFeature::RenderObjectPassCount(), Common_RenderFeature::cam2ScreenEffect.size()};
}
std::vector<size_t> HandlerCounts() {
    return {RenderPipelineManager::beginCameraRendering().Count(),
            RenderPipelineManager::endCameraRendering().Count()};
}

TEST(SecondPlayerTest, RunsCleanAfterAPlayerWhoseShutdownCutFreedRegisteredCameras) {
    g_made = 0;
    Common_RenderFeature::Clear();
    GlobalBridge::ArabDisplay.SetData([] { return true; }, nullptr);
    {
        LogCapture capture;
        auto first = std::make_unique<Player>(std::make_shared<ManualClock>());
        MakeRegisteredCamera();
        EXPECT_EQ(HandlerCounts(), (std::vector<size_t>{1, 1}));
        EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{1, 1, 1, 1}));
        first.reset();
        EXPECT_EQ(capture.Count("Objects are still being made while the player shuts down"), 1u);
    }

    // Nothing of the first Player is left registered anywhere.
    Player second{std::make_shared<ManualClock>()};
    EXPECT_EQ(HandlerCounts(), (std::vector<size_t>{0, 0}));
    EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{0, 0, 0, 0}));
    EXPECT_EQ(CameraManager::Instance(), nullptr);
    EXPECT_EQ(GlobalBridge::CameraManager_CurrentCamStack(), nullptr);

    // The second Player's own scene counts once and draws.
    g_made = 20; // no more respawns
    MakeRegisteredCamera();
    EXPECT_EQ(HandlerCounts(), (std::vector<size_t>{1, 1}));
    EXPECT_EQ(RegistrySizes(), (std::vector<size_t>{1, 1, 1, 1}));
    auto* cam = GameObject::Find("registered")->GetComponent<Camera>();
    EXPECT_EQ(CameraManager::Instance()->curBaseCameraCtrlForTest(), cam->GetComponent<CameraCtrl_Base>());
    EXPECT_EQ(GlobalBridge::CameraManager_CurrentCamStack(), cam->cameraStack());
    Pipeline::RenderFrame();
    EXPECT_EQ(cam->projectionMatrix(),
              Matrix4x4::Perspective(60, cam->aspect(), 0.3f, 1000) * Matrix4x4::Scale({-1, 1, 1}));
    EXPECT_FALSE(GL::invertCulling());

    GlobalBridge::ArabDisplay.SetData(nullptr, nullptr);
}

} // namespace
