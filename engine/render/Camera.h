// A camera component: what the render pipeline draws from, with the platform's camera-stack data.
//
// Main thread only. A camera's pose is its object's transform; its matrices follow the pose and the lens
// until set by hand, and go back to automatic when reset. The camera stack is a live list of the
// overlay cameras drawn over a base camera: the pipeline reads it each frame. A destroyed camera leaves
// every other camera's stack, and its own stack is emptied, so no stack ever holds a destroyed camera.
// Whoever registered something for a camera hears of its destruction (destroying) and takes it back.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/render/Event.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine::render {

// A base camera draws the scene; an overlay camera draws only as part of a base camera's stack.
enum class CameraRenderType { Base, Overlay };

// What the camera is for; the pipeline's features skip some kinds.
enum class CameraType { Game = 1, SceneView = 2, Preview = 4, VR = 8, Reflection = 16 };

class Camera : public Behaviour {
public:
    using Stack = std::vector<Camera*>;

    Camera();
    ~Camera() override;

    // Every camera that is active and enabled, in creation order.
    static std::vector<Camera*> allCameras();
    // The camera the pipeline is rendering now; null outside a camera's rendering.
    static Camera* current();

    float depth() const { return depth_; }
    void SetDepth(float value) { depth_ = value; }
    CameraRenderType renderType() const { return renderType_; }
    void SetRenderType(CameraRenderType value) { renderType_ = value; }
    CameraType cameraType() const { return cameraType_; }
    void SetCameraType(CameraType value) { cameraType_ = value; }
    // The multi-sample anti-aliasing switch.
    bool allowMSAA() const { return allowMSAA_; }
    void SetAllowMSAA(bool value) { allowMSAA_ = value; }
    int cullingMask() const { return cullingMask_; }
    void SetCullingMask(int value) { cullingMask_ = value; }

    // The live camera stack (the list itself, not a copy). Shared so that a holder may keep it; it is
    // emptied when the camera is destroyed.
    const std::shared_ptr<Stack>& cameraStack() const { return cameraStack_; }

    // The world pose of the camera's object, and the lens.
    Vector3 position() const;
    void SetPosition(const Vector3& value);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& value);
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float nearClipPlane() const { return nearClipPlane_; }
    void SetNearClipPlane(float value) { nearClipPlane_ = value; }
    float farClipPlane() const { return farClipPlane_; }
    void SetFarClipPlane(float value) { farClipPlane_ = value; }
    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool value) { orthographic_ = value; }
    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float value) { orthographicSize_ = value; }

    // The viewport in screen fractions (0, 0, 1, 1 by default) and in pixels of the screen.
    const Rect& rect() const { return rect_; }
    void SetRect(const Rect& value) { rect_ = value; }
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    // World to view space (view space looks down -z, as projection matrices expect).
    Matrix4x4 worldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4& m) { worldToCamera_ = m; }
    // Back to the matrix that follows the camera's pose.
    void ResetWorldToCameraMatrix() { worldToCamera_.reset(); }
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 projectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& m) { projection_ = m; }
    // Back to the matrix made from the lens and the aspect.
    void ResetProjectionMatrix() { projection_.reset(); }

    // The engine's camera callbacks of this camera's object (CameraHooks); the pipeline calls them. A
    // callback that throws is logged and the others are still called; one that destroys the camera ends
    // the dispatch (the components stay allocated until it is over).
    void SendPreCull();
    void SendPreRender();
    void SendPostRender();

    // Raised once when the camera is destroyed (its OnDestroy), while it and its object still read as
    // whole, so that what was registered for it can be taken back. Its handlers go with the camera.
    Event<Camera*>& destroying() { return destroying_; }

protected:
    void OnDestroy() override;
    // Leaves every other camera's stack and empties its own.
    void OnTeardownEnd() override;

private:
    friend class Pipeline;
    static void SetCurrent(Camera* camera);
    template <class F>
    void ForEachHook(F f);
    void Unregister();

    float depth_ = 0;
    CameraRenderType renderType_ = CameraRenderType::Base;
    CameraType cameraType_ = CameraType::Game;
    bool allowMSAA_ = true;
    int cullingMask_ = -1;
    std::shared_ptr<Stack> cameraStack_ = std::make_shared<Stack>();
    float fieldOfView_ = 60;
    float nearClipPlane_ = 0.3f;
    float farClipPlane_ = 1000;
    bool orthographic_ = false;
    float orthographicSize_ = 5;
    Rect rect_{0, 0, 1, 1};
    std::optional<Matrix4x4> worldToCamera_;
    std::optional<Matrix4x4> projection_;
    Event<Camera*> destroying_;
};

} // namespace engine::render
