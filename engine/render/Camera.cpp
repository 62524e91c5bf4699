/*
 * Keeps the list of live cameras and derives viewport, view and projection matrices from a
 * camera's pose and lens. Construction adds a camera to the registry, and Unregister takes it out
 * of there, out of the other cameras' stacks and out of the current slot, so these raw pointers do
 * not outlive it. The matrices are computed on each call unless one was set by hand. The Send
 * methods share one dispatcher that walks the components of the camera's object.
 */
#include "engine/render/Camera.h"

#include "engine/core/GameObject.h"
#include "engine/render/CameraHooks.h"
#include "engine/render/Screen.h"

#include <algorithm>

namespace engine::render {
namespace {
// Every live camera, enabled or not, in creation order.
std::vector<Camera*>& Registry() {
    // Built on first use, so a camera made during static initialization already finds it.
    static std::vector<Camera*> cameras;
    return cameras;
}
Camera* g_current = nullptr;
} // namespace

Camera::Camera() { Registry().push_back(this); }

Camera::~Camera() { Unregister(); }

// Runs at the end of teardown and again from the destructor; the second run finds nothing left to
// remove, so it must stay harmless to repeat.
void Camera::Unregister() {
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (g_current == this) g_current = nullptr;
    for (Camera* other : all) {
        auto& s = *other->cameraStack_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    // Emptied rather than replaced, because others may share this list and must see it become
    // empty.
    cameraStack_->clear();
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Registry())
        if (c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

Camera* Camera::current() { return g_current; }

void Camera::SetCurrent(Camera* camera) { g_current = camera; }

Vector3 Camera::position() const { return transform() ? transform()->position() : Vector3::zero(); }

void Camera::SetPosition(const Vector3& value) {
    if (transform()) transform()->SetPosition(value);
}

Quaternion Camera::rotation() const { return transform() ? transform()->rotation() : Quaternion::identity(); }

void Camera::SetRotation(const Quaternion& value) {
    if (transform()) transform()->SetRotation(value);
}

Rect Camera::pixelRect() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // A rect of (0.5, 0, 0.5, 1) on a 1920 by 1080 screen gives x 960, y 0, width 960, height
    // 1080.
    return {rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h};
}

// The fraction is cut off, not rounded: half of a 1281 pixel screen is 640.5 and gives 640.
int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }

int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }

float Camera::aspect() const {
    const Rect r = pixelRect();
    // A viewport without height, such as a zero-sized screen, yields 1 instead of a division by
    // zero.
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // A matrix set by hand wins even when the pose changes later, until it is reset.
    if (worldToCamera_) return *worldToCamera_;
    // The platform's world is left-handed and view space right-handed: flip z after the inverse pose.
    return Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS(position(), rotation(), Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (projection_) return *projection_;
    if (orthographic_) {
        // The size is half the visible height: size 5 at aspect 2 spans -5 to 5 vertically and -10
        // to 10 horizontally.
        const float h = orthographicSize_, w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane_, farClipPlane_);
    }
    return Matrix4x4::Perspective(fieldOfView_, aspect(), nearClipPlane_, farClipPlane_);
}

template <class F>
void Camera::ForEachHook(F f) {
    GameObject* go = gameObject();
    if (!go) return;
    // The copy holds every component, this camera too, until the dispatch is over, whatever a callback
    // destroys; a camera that goes gets no further callbacks.
    for (auto& c : std::vector(go->components())) {
        // Asked before each component, since the previous callback may have destroyed this camera.
        if (TeardownStarted()) return;
        auto* b = dynamic_cast<Behaviour*>(c.get());
        auto* hooks = dynamic_cast<CameraHooks*>(c.get());
        // Checked when the component's turn comes, so one that an earlier callback disabled is
        // skipped.
        if (!b || !hooks || !b->isActiveAndEnabled()) continue;
        CallGameCode([&] { f(*hooks); });
    }
}

void Camera::SendPreCull() {
    ForEachHook([](CameraHooks& h) { h.OnPreCull(); });
}
void Camera::SendPreRender() {
    ForEachHook([](CameraHooks& h) { h.OnPreRender(); });
}
void Camera::SendPostRender() {
    ForEachHook([](CameraHooks& h) { h.OnPostRender(); });
}

void Camera::OnDestroy() {
    // Handlers run before the list is cleared and before Unregister, so they still see the
    // camera's stack intact.
    destroying_.Invoke(this);
    destroying_.Clear();
}

void Camera::OnTeardownEnd() { Unregister(); }

} // namespace engine::render
