// Every call of the host API and the platform services that takes an engine object, given none and
// given one that has been destroyed: it raises the argument error or does what it does for none, as
// the platform does, and never reads the object.
#include "DialogTemplate.h"
#include "PlatformTestEnvironment.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Font.h"
#include "engine/ui/Layers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "host/bridge/GlobalBridge.h"
#include "host/platform/MessageBox.h"
#include "host/platform/MessageBoxButton.h"
#include "host/platform/UICommon.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using engine::GameObject;

// Records what the host API hands on.
struct RecordingServices : ICameraManager, IResManager {
    std::vector<engine::render::Camera*> cameras;
    std::vector<std::shared_ptr<engine::Font>> fonts;

    void AddOverLayCamera(engine::render::Camera* camera) override { cameras.push_back(camera); }
    std::shared_ptr<std::vector<engine::render::Camera*>> CurrentCamStack() const override { return nullptr; }
    std::shared_ptr<engine::Texture2D> GetTexture(const std::string&) override { return nullptr; }
    AssetPtr GetAsset(const std::string&, AssetType) override { return nullptr; }
    void Clear() override {}
    void ClearAllCachedAsset() override {}
    std::shared_ptr<engine::Font> PreferredFont() const override { return nullptr; }
    void SetPreferredFont(std::shared_ptr<engine::Font> font) override { fonts.push_back(std::move(font)); }
};

class NullAndDestroyedArgumentsTest : public PlatformTest {
public: // the table's rows use the fixture
    NullAndDestroyedArgumentsTest() {
        UICommon::ResetForTests();
        GlobalBridge::SetCameraManager(services);
        GlobalBridge::SetResManager(services);
        GlobalBridge::SetBundleManager(bundles);
    }
    ~NullAndDestroyedArgumentsTest() override {
        GlobalBridge::SetCameraManager(nullptr);
        GlobalBridge::SetResManager(nullptr);
        GlobalBridge::SetBundleManager(nullptr);
        UICommon::ResetForTests();
    }

    // None, or a destroyed object that the test keeps in memory (as a hold of the engine would), so that
    // a call that read it would show as a wrong answer rather than as luck.
    template <class T> T* Argument(bool destroyed, T* made) {
        if (!destroyed) {
            if (made) engine::Object::DestroyImmediate(made->gameObject());
            return nullptr;
        }
        kept.push_back(made->shared_from_this());
        kept.push_back(made->gameObject()->shared_from_this());
        engine::Object::DestroyImmediate(made->gameObject());
        return made;
    }

    MessageBox* Show() { return UICommon::ShowMessageBox("t", "m", "OK", nullptr, std::nullopt, nullptr, 0); }
    static float Z(MessageBox* box) { return engine::RectTransform::WorldPosition(box->gameObject()).z; }

    std::shared_ptr<TemplateBundles> bundles = std::make_shared<TemplateBundles>();
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    std::vector<std::shared_ptr<engine::Object>> kept;
};

struct Call {
    std::string name;
    std::function<void(NullAndDestroyedArgumentsTest&, bool destroyed)> run; // checks its own outcome
};

TEST_F(NullAndDestroyedArgumentsTest, EveryCallThatTakesAnObjectRaisesOrDoesWhatItDoesForNone) {
    const std::vector<Call> calls = {
        {"UICommon::SetGameObjectLayer raises the argument error",
         [](NullAndDestroyedArgumentsTest& t, bool destroyed) {
             auto* go = GameObject::Create("Target");
             auto* child = GameObject::Create("Child");
             child->transform()->SetParent(go->transform());
             GameObject* arg = nullptr;
             if (destroyed) {
                 t.kept.push_back(go->shared_from_this());
                 t.kept.push_back(child->shared_from_this());
                 engine::Object::DestroyImmediate(go);
                 arg = go;
             }
             try {
                 UICommon::SetGameObjectLayer(arg, 5);
                 ADD_FAILURE() << "no error raised";
             } catch (const engine::ArgumentNullException& e) {
                 EXPECT_EQ(e.ParamName(), "go");
             }
             EXPECT_EQ(engine::Layers::Get(go), 0);
             EXPECT_EQ(engine::Layers::Get(child), 0);
         }},
        {"UICommon::RemoveMessageBox removes nothing for none and takes a destroyed box off",
         [](NullAndDestroyedArgumentsTest& t, bool destroyed) {
             UICommon::ResetForTests();
             auto* below = t.Show();
             MessageBox* arg = t.Argument(destroyed, t.Show());
             UICommon::RemoveMessageBox(arg);
             EXPECT_EQ(t.Z(t.Show()), destroyed ? 10 : 20);
             EXPECT_FALSE(below->IsDestroyed());
         }},
        {"MessageBoxButton::OnClick calls nothing without its box",
         [](NullAndDestroyedArgumentsTest& t, bool destroyed) {
             auto* button = GameObject::Create("Button")->AddComponent<MessageBoxButton>();
             button->messageBox =
                 t.Argument(destroyed, GameObject::Create("Box")->AddComponent<MessageBox>());
             int clicks = 0;
             button->SetData("OK", [&](MessageBox*) { ++clicks; });
             button->OnClick();
             EXPECT_EQ(clicks, 0);
         }},
        {"GlobalBridge::CameraManager_AddOverLayCamera hands the camera on unchanged",
         [](NullAndDestroyedArgumentsTest& t, bool destroyed) {
             // The host API only hands the camera on, so the address of a destroyed object stands for a
             // destroyed camera here (this program links no renderer).
             auto* camera = reinterpret_cast<engine::render::Camera*>(
                 t.Argument(destroyed, GameObject::Create("Camera")->AddComponent<engine::Text>()));
             t.services->cameras.clear();
             GlobalBridge::CameraManager_AddOverLayCamera(camera);
             EXPECT_EQ(t.services->cameras, std::vector<engine::render::Camera*>{camera});
         }},
        {"GlobalBridge::SetResManager_PreferredFont hands the font on unchanged",
         [](NullAndDestroyedArgumentsTest& t, bool destroyed) {
             std::shared_ptr<engine::Font> font;
             if (destroyed) {
                 font = std::make_shared<engine::Font>("Arial");
                 engine::Object::DestroyImmediate(font.get());
             }
             t.services->fonts.clear();
             GlobalBridge::SetResManager_PreferredFont(font);
             EXPECT_EQ(t.services->fonts, std::vector<std::shared_ptr<engine::Font>>{font});
         }},
    };
    // The destroyed form first: for none, the old failure was a crash rather than a wrong answer.
    for (const Call& call : calls) {
        for (bool destroyed : {true, false}) {
            SCOPED_TRACE(call.name + (destroyed ? ", destroyed" : ", none"));
            call.run(*this, destroyed);
            if (HasFailure()) return;
        }
    }
}

} // namespace
