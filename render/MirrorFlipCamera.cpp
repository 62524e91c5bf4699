#include "render/MirrorFlipCamera.h"

#include "engine/render/GL.h"
#include "engine/render/RenderPipelineManager.h"
#include "host/bridge/GlobalBridge.h"

using engine::Matrix4x4;
using engine::render::Camera;
using engine::render::GL;
using engine::render::RenderPipelineManager;
using engine::render::ScriptableRenderContext;

const Matrix4x4 MirrorFlipCamera::_FLIPPED = Matrix4x4::Scale({-1, 1, 1});
const Matrix4x4 MirrorFlipCamera::_NORMAL = Matrix4x4::Scale({1, 1, 1});

void MirrorFlipCamera::Awake() { _camera = GetComponent<Camera>(); }

void MirrorFlipCamera::OnEnable() {
    beginHandler_ = RenderPipelineManager::beginCameraRendering().Add(
        [this](ScriptableRenderContext& ctx, Camera* cam) { BeforeRendering(ctx, cam); });
    endHandler_ = RenderPipelineManager::endCameraRendering().Add(
        [this](ScriptableRenderContext& ctx, Camera* cam) { AfterRendering(ctx, cam); });
}

void MirrorFlipCamera::OnDisable() {
    Unsubscribe();
    // Disabled (or destroyed) while its camera renders: its end handler will not run.
    if (_invertedCulling) PutBackCulling();
}

MirrorFlipCamera::~MirrorFlipCamera() {
    Unsubscribe();
    if (_invertedCulling) PutBackCulling();
}

void MirrorFlipCamera::Unsubscribe() {
    RenderPipelineManager::beginCameraRendering().Remove(beginHandler_);
    RenderPipelineManager::endCameraRendering().Remove(endHandler_);
    beginHandler_ = endHandler_ = 0;
}

bool MirrorFlipCamera::_realFlip() const { return GlobalBridge::ArabDisplay.Value() && flipHorizontal; }

void MirrorFlipCamera::SetFlip(Camera* camera, bool flip) {
    if (!camera) return;
    // Both resets come first so that p is the camera's own projection. Multiplying an already
    // flipped matrix by _FLIPPED again would cancel the mirror.
    camera->ResetWorldToCameraMatrix();
    camera->ResetProjectionMatrix();
    const Matrix4x4 p = camera->projectionMatrix();
    // The mirror on the right: view-space x is negated before the projection.
    camera->SetProjectionMatrix(p * (flip ? _FLIPPED : _NORMAL));
}

void MirrorFlipCamera::PreCullStep() {
    if (_realFlip()) {
        SetFlip(_camera.get(), true);
        _lastPreCullFlipped = true;
    } else if (_lastPreCullFlipped) {
        // Runs once when the flip ends; after that the camera's matrices are left alone until the
        // next flip.
        SetFlip(_camera.get(), false);
        _lastPreCullFlipped = false;
    }
}

void MirrorFlipCamera::OnPreCull() { PreCullStep(); }

void MirrorFlipCamera::SetCulling() {
    const bool invert = _realFlip();
    GL::SetInvertCulling(invert);
    _invertedCulling = invert;
}

void MirrorFlipCamera::PutBackCulling() {
    GL::SetInvertCulling(false);
    _invertedCulling = false;
}

void MirrorFlipCamera::OnPreRender() { SetCulling(); }

void MirrorFlipCamera::OnPostRender() { PutBackCulling(); }

void MirrorFlipCamera::BeforeRendering(ScriptableRenderContext&, Camera* camera) {
    if (!camera || camera != _camera.get()) return;
    PreCullStep();
    SetCulling();
}

void MirrorFlipCamera::AfterRendering(ScriptableRenderContext&, Camera* camera) {
    // Also after its camera was destroyed during its rendering, which then no longer reads as that camera.
    if ((camera && camera == _camera.get()) || _invertedCulling) PutBackCulling();
}
