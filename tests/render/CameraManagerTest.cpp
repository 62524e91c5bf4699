#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Pipeline.h"
#include "host/bridge/GlobalBridge.h"
#include "render/CameraCtrl_Base.h"
#include "render/CameraCtrl_OverLay.h"
#include "render/CameraManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using engine::render::Camera;

namespace {

class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* go = GameObject::Create("CameraManager");
        listenerChild = GameObject::Create("listener");
        listenerChild->transform()->SetParent(go->transform());
        listener = listenerChild->AddComponent<render::AudioListener>();
        CameraManager::BuildTemplate(go);
        manager = go->GetComponent<CameraManager>();
    }

    CameraCtrl_Base* AddBase(int depth, bool enabled = true) {
        GameObject* go = GameObject::Create("base");
        go->SetActive(false); // so that depth is set before the component first enables
        auto* c = go->AddComponent<CameraCtrl_Base>();
        c->depth = depth;
        c->SetEnabled(enabled);
        go->SetActive(true);
        return c;
    }
    CameraCtrl_OverLay* AddOverlay(float cameraDepth) {
        GameObject* go = GameObject::Create("overlay");
        go->SetActive(false);
        go->AddComponent<Camera>()->SetDepth(cameraDepth);
        auto* c = go->AddComponent<CameraCtrl_OverLay>();
        go->SetActive(true);
        return c;
    }
    static std::vector<float> Depths(const std::vector<Camera*>& cams) {
        std::vector<float> d;
        for (Camera* c : cams) d.push_back(c->depth());
        return d;
    }
    static bool On(CameraCtrl_Base* c) { return c->enabled() && c->GetCamera()->enabled(); }
    static bool Off(CameraCtrl_Base* c) { return !c->enabled() && !c->GetCamera()->enabled(); }

    Player player{std::make_shared<ManualClock>()};
    GameObject* listenerChild = nullptr;
    render::AudioListener* listener = nullptr;
    CameraManager* manager = nullptr;
};

TEST_F(CameraManagerTest, CreationInstallsTheSingleSurvivingServiceWithItsListener) {
    EXPECT_EQ(CameraManager::Instance(), manager);
    EXPECT_EQ(manager->gameObject()->scene(), SceneManager::DontDestroyOnLoadScene());
    manager->EnabledAudiuListener(false);
    EXPECT_FALSE(listener->enabled());
    manager->EnabledAudiuListener(true);
    EXPECT_TRUE(listener->enabled());

    // Until the game code names a base camera the service has no stack and adds nothing.
    EXPECT_EQ(GlobalBridge::CameraManager_CurrentCamStack(), nullptr);
    auto* overlay = AddOverlay(1);
    GlobalBridge::CameraManager_AddOverLayCamera(overlay->GetCamera());
    EXPECT_EQ(GlobalBridge::CameraManager_CurrentCamStack(), nullptr);

    Object::DestroyImmediate(manager->gameObject());
    EXPECT_EQ(CameraManager::Instance(), nullptr);
    // A camera component made with no manager only switches its camera.
    auto* base = AddBase(1);
    EXPECT_TRUE(On(base));
}

TEST_F(CameraManagerTest, ElectsTheDeepestBaseCameraAndHandsItTheSortedOverlays) {
    auto* o2 = AddOverlay(2); // before any base camera: kept for the first one elected
    auto* b1 = AddBase(1);
    EXPECT_TRUE(On(b1));
    EXPECT_EQ(Depths(*b1->GetCameraStack()), (std::vector<float>{2}));
    auto* b5 = AddBase(5);
    EXPECT_TRUE(Off(b1));
    EXPECT_TRUE(On(b5));
    auto* b3 = AddBase(3);
    EXPECT_TRUE(Off(b1));
    EXPECT_TRUE(Off(b3));
    EXPECT_TRUE(On(b5));
    EXPECT_EQ(manager->curBaseCameraCtrlForTest(), b5);

    AddOverlay(0);
    AddOverlay(1);
    EXPECT_EQ(Depths(*b5->GetCameraStack()), (std::vector<float>{0, 1, 2}));

    // Leaving elects the next deepest one that is still registered, and moves the overlays to it.
    b5->SetEnabled(false);
    EXPECT_TRUE(Off(b5));
    EXPECT_TRUE(On(b3));
    EXPECT_TRUE(Off(b1));
    EXPECT_EQ(Depths(*b3->GetCameraStack()), (std::vector<float>{0, 1, 2}));

    // An overlay leaving updates the elected stack.
    o2->SetEnabled(false);
    EXPECT_FALSE(o2->GetCamera()->enabled());
    EXPECT_EQ(Depths(*b3->GetCameraStack()), (std::vector<float>{0, 1}));

    // Enabling one the election switched off elects nothing: two base cameras are on.
    b1->SetEnabled(true);
    EXPECT_TRUE(On(b1));
    EXPECT_TRUE(On(b3));

    // The last base camera leaving leaves none elected; overlays then only change the list.
    b3->SetEnabled(false);
    EXPECT_TRUE(On(b1)); // its own registration: b1 is elected again
    b1->SetEnabled(false);
    EXPECT_EQ(manager->curBaseCameraCtrlForTest(), nullptr);
    AddOverlay(7);
    auto* b9 = AddBase(9);
    EXPECT_EQ(Depths(*b9->GetCameraStack()), (std::vector<float>{0, 1, 7}));
}

// Destroying the elected one works as disabling it does, whether at the end of the frame or at once.
TEST_F(CameraManagerTest, DestroyingTheElectedBaseCameraElectsTheNextByDepth) {
    for (bool immediate : {false, true}) {
        auto* b1 = AddBase(1);
        auto* b5 = AddBase(5);
        auto* b3 = AddBase(3);
        auto* o4 = AddOverlay(4);
        if (immediate) {
            Object::DestroyImmediate(b5->gameObject());
        } else {
            Object::Destroy(b5->gameObject());
            player.Step();
        }
        EXPECT_TRUE(On(b3)) << immediate;
        EXPECT_TRUE(Off(b1));
        EXPECT_EQ(manager->curBaseCameraCtrlForTest(), b3);
        EXPECT_EQ(Depths(*b3->GetCameraStack()), (std::vector<float>{4}));
        for (GameObject* go : {b1->gameObject(), b3->gameObject(), o4->gameObject()}) Object::DestroyImmediate(go);
    }
}

// The scene's base cameras go together, one at a time: none of them is elected on the way, and the
// surviving persistent one (which the scene's deeper ones had switched off) is elected and drawn.
TEST_F(CameraManagerTest, AnUnloadElectsTheSurvivingBaseCamera) {
    SceneManager::RegisterScene("Empty", [] {});
    struct Row {
        const char* name;
        bool asChildren; // the scene's cameras under one root, which is destroyed
    };
    for (const Row& row : {Row{"a scene load", false}, Row{"their root destroyed", true}}) {
        SCOPED_TRACE(row.name);
        auto* kept = AddBase(1);
        Object::DontDestroyOnLoad(kept->gameObject());
        GameObject* root = GameObject::Create("level");
        for (int depth : {5, 3}) {
            auto* c = AddBase(depth);
            if (row.asChildren) c->transform()->SetParent(root->transform());
        }
        ASSERT_TRUE(Off(kept));
        if (row.asChildren) {
            Object::DestroyImmediate(root);
        } else {
            SceneManager::LoadScene("Empty");
            player.Step();
        }
        EXPECT_EQ(manager->curBaseCameraCtrlForTest(), kept);
        EXPECT_TRUE(On(kept));
        EXPECT_EQ(render::Pipeline::CamerasToDraw(), std::vector<Camera*>{kept->GetCamera()});
        Object::DestroyImmediate(kept->gameObject());
    }
}

TEST_F(CameraManagerTest, SetEnableSwitchesWithoutRegistering) {
    auto* b1 = AddBase(1);
    auto* b2 = AddBase(2);
    EXPECT_TRUE(Off(b1));

    b2->SetEnable(true); // already on: nothing changes
    EXPECT_TRUE(On(b2));
    EXPECT_TRUE(b2->openSetBaseCameraFunc);

    b2->SetEnable(false); // off, but still registered and elected: nothing else switches on
    EXPECT_TRUE(Off(b2));
    EXPECT_TRUE(Off(b1));
    EXPECT_TRUE(b2->openSetBaseCameraFunc);
    EXPECT_EQ(manager->curBaseCameraCtrlForTest(), b2);

    // Registered still: a new election switches it back on.
    auto* b0 = AddBase(0);
    EXPECT_TRUE(On(b2));
    EXPECT_TRUE(Off(b0));

    // A destroyed component that the election had switched off leaves the list at the next change.
    Object::DestroyImmediate(b1->gameObject());
    b2->SetEnabled(false);
    EXPECT_TRUE(On(b0));
}

TEST_F(CameraManagerTest, ServiceMovesACameraIntoTheCurrentStackByDepth) {
    auto* base = AddBase(1);
    auto* o0 = AddOverlay(0);
    auto* o1 = AddOverlay(1);
    auto* o3 = AddOverlay(3);
    manager->SetCurrentBaseCamera(base->GetCamera());
    EXPECT_EQ(manager->CurrentBaseCamera(), base->GetCamera());
    auto stack = GlobalBridge::CameraManager_CurrentCamStack();
    ASSERT_TRUE(stack);
    ASSERT_EQ(*stack, (std::vector<Camera*>{o0->GetCamera(), o1->GetCamera(), o3->GetCamera()}));

    GameObject* go = GameObject::Create("extra");
    Camera* extra = go->AddComponent<Camera>();
    extra->SetDepth(1);
    GlobalBridge::CameraManager_AddOverLayCamera(extra);
    const std::vector<Camera*> expected{o0->GetCamera(), o1->GetCamera(), extra, o3->GetCamera()};
    EXPECT_EQ(*base->GetCameraStack(), expected);

    // The service's stack is the camera's live list: the game code edits the stack through it.
    EXPECT_EQ(stack.get(), base->GetCameraStack());
    stack->pop_back();
    EXPECT_EQ(*base->GetCameraStack(), (std::vector<Camera*>{o0->GetCamera(), o1->GetCamera(), extra}));
    stack->push_back(o3->GetCamera());

    // Adding one that is already there moves it.
    extra->SetDepth(5);
    GlobalBridge::CameraManager_AddOverLayCamera(extra);
    EXPECT_EQ(*stack, (std::vector<Camera*>{o0->GetCamera(), o1->GetCamera(), o3->GetCamera(), extra}));

    // A destroyed camera (still in memory under a hold) is not placed: the stack holds plain pointers.
    {
        DestroyHold hold;
        Camera* gone = GameObject::Create("gone")->AddComponent<Camera>();
        Object::DestroyImmediate(gone->gameObject());
        ASSERT_TRUE(gone->IsDestroyed());
        GlobalBridge::CameraManager_AddOverLayCamera(gone);
        EXPECT_EQ(*stack, (std::vector<Camera*>{o0->GetCamera(), o1->GetCamera(), o3->GetCamera(), extra}));
    }

    // The election's next hand-over replaces what the service placed.
    AddOverlay(2);
    EXPECT_EQ(Depths(*GlobalBridge::CameraManager_CurrentCamStack()), (std::vector<float>{0, 1, 2, 3}));
}

} // namespace
