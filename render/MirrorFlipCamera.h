// Mirrors its camera's image horizontally while right-to-left display is on, with inverted face culling
// while that camera renders.
//
// Main thread only. It acts through the engine's camera callbacks of its own camera and through the
// pipeline's begin/end-camera-rendering events (for its camera only); both paths do the same. Disabling it
// leaves the camera's last projection in place. The culling it inverted is put back at the end of that
// camera's rendering, also when the camera was destroyed meanwhile, or at once when it is disabled. Its
// pipeline handlers go when it is disabled, or at the latest when it is freed (freed without its disable
// step), so none outlives it.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraHooks.h"

namespace engine::render {
class ScriptableRenderContext;
}

class MirrorFlipCamera : public engine::Behaviour, public engine::render::CameraHooks {
public:
    bool flipHorizontal = true;

    ~MirrorFlipCamera() override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPreCull() override;
    void OnPreRender() override;
    void OnPostRender() override;

private:
    bool _realFlip() const;
    static void SetFlip(engine::render::Camera* camera, bool flip);
    void PreCullStep();
    // Inverted culling while the flip is on; _invertedCulling tells whether this component has it on.
    void SetCulling();
    void PutBackCulling();
    void Unsubscribe();
    void BeforeRendering(engine::render::ScriptableRenderContext& context, engine::render::Camera* camera);
    void AfterRendering(engine::render::ScriptableRenderContext& context, engine::render::Camera* camera);

    static const engine::Matrix4x4 _FLIPPED;
    static const engine::Matrix4x4 _NORMAL;

    bool _lastPreCullFlipped = false;
    bool _invertedCulling = false;
    engine::Ref<engine::render::Camera> _camera;
    int beginHandler_ = 0;
    int endHandler_ = 0;
};
