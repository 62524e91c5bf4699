// Every slot of the render side that keeps game code's callable and calls it: a handler that replaces or
// clears itself while it runs still reads its own capture.
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Pipeline.h"
#include "engine/render/RenderPipelineManager.h"
#include "engine/render/Screen.h"
#include "render/Common_RenderFeature.h"
#include "render/ScreenEffect_RenderPass.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

// A handler's capture that knows whether this very copy of it still exists: each copy registers its address
// while it lives, so that a handler asks about its own capture without reading freed memory.
struct Capture {
    std::string text = "the handler's own capture, long enough to live on the heap";
    Capture() { Live().insert(this); }
    Capture(const Capture& other) : text(other.text) { Live().insert(this); }
    Capture& operator=(const Capture&) = delete;
    ~Capture() { Live().erase(this); }
    static std::set<const Capture*>& Live() {
        static std::set<const Capture*> live;
        return live;
    }
};

// The handler's own capture as it reads after the handler replaced or cleared itself; empty once freed.
std::string ReadOwn(const Capture& c) {
    return Capture::Live().count(&c) ? c.text : std::string{};
}

class CallbackSlotTest : public ::testing::Test {
public: // the rows arrange the scene
    void SetUp() override {
        Common_RenderFeature::Clear();
        Screen::SetResolution(64, 64);
        auto asset = std::make_shared<RenderPipelineAsset>();
        asset->AddRendererFeature(std::make_shared<Common_RenderFeature>());
        Pipeline::SetActiveAsset(asset);
        cam = GameObject::Create("cam")->AddComponent<Camera>();
    }
    void TearDown() override {
        Pipeline::SetActiveAsset(nullptr);
        Common_RenderFeature::Clear();
        RenderPipelineManager::beginCameraRendering().Clear();
        RenderPipelineManager::endCameraRendering().Clear();
    }
    // Registers a screen-effect action for the camera that does `self` to its own slot, then reads its
    // capture into `seen`; renders a frame.
    void RunAction(std::function<void(CallbackSlotTest&, ScreenEffect_RenderPass&)> self, std::string& seen) {
        Common_RenderFeature::AddCamera_ScreenEffect(
            cam, RenderPassEvent::AfterRenderingOpaques,
            [c = Capture{}, self, this, &seen](CommandBuffer&, RenderingData&,
                                               ScreenEffect_RenderPass& pass) {
                self(*this, pass);
                seen = ReadOwn(c);
            });
        Pipeline::RenderFrame();
    }

    Player player{std::make_shared<ManualClock>()};
    Camera* cam = nullptr;
};

TEST_F(CallbackSlotTest, AHandlerThatReplacesOrClearsItselfKeepsItsCapture) {
    using ScreenEffectAction = std::function<void(CallbackSlotTest&, ScreenEffect_RenderPass&)>;
    const ScreenEffect_RenderPass::RenderAction other = [](CommandBuffer&, RenderingData&,
                                                           ScreenEffect_RenderPass&) {};
    struct Row {
        const char* name;
        std::function<void(CallbackSlotTest&, std::string& seen)> run;
    };
    auto action = [](ScreenEffectAction self) {
        return [self](CallbackSlotTest& t, std::string& seen) { t.RunAction(self, seen); };
    };
    const std::vector<Row> rows = {
        {"begin-camera-rendering: the handler removes itself",
         [](CallbackSlotTest&, std::string& seen) {
             auto& event = RenderPipelineManager::beginCameraRendering();
             int id = 0;
             id = event.Add([c = Capture{}, &event, &id, &seen](ScriptableRenderContext&, Camera*) {
                 event.Remove(id);
                 seen = ReadOwn(c);
             });
             Pipeline::RenderFrame();
         }},
        {"end-camera-rendering: the handler clears the event",
         [](CallbackSlotTest&, std::string& seen) {
             auto& event = RenderPipelineManager::endCameraRendering();
             event.Add([c = Capture{}, &event, &seen](ScriptableRenderContext&, Camera*) {
                 event.Clear();
                 seen = ReadOwn(c);
             });
             Pipeline::RenderFrame();
         }},
        {"a camera's destroying event: the handler clears it",
         [](CallbackSlotTest& t, std::string& seen) {
             Camera* cam = t.cam;
             cam->destroying().Add([c = Capture{}, cam, &seen](Camera*) {
                 cam->destroying().Clear();
                 seen = ReadOwn(c);
             });
             Object::DestroyImmediate(cam->gameObject());
         }},
        {"a screen effect's action clears the pass's action",
         action([](CallbackSlotTest&, ScreenEffect_RenderPass& pass) { pass.renderAction = nullptr; })},
        {"a screen effect's action replaces the pass's action",
         action([other](CallbackSlotTest&, ScreenEffect_RenderPass& pass) { pass.renderAction = other; })},
        {"a screen effect's action registers another for its camera",
         action([other](CallbackSlotTest& t, ScreenEffect_RenderPass&) {
             Common_RenderFeature::AddCamera_ScreenEffect(t.cam, RenderPassEvent::AfterRenderingOpaques,
                                                          other);
         })},
        {"a screen effect's action removes its camera's entry",
         action([](CallbackSlotTest& t, ScreenEffect_RenderPass&) {
             Common_RenderFeature::RemoveCamera_ScreenEffect(t.cam);
         })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        std::string seen;
        row.run(*this, seen);
        EXPECT_EQ(seen, Capture{}.text);
    }
}

} // namespace
