/*
 * Picks the light rotation for the configured mode, sending both modes through one Euler
 * conversion so that equal angles give equal rotations.
 */
#include "render/shadows/PerObjectShadowSetting.h"

#include "engine/core/GameObject.h"

#include <glm/gtc/quaternion.hpp>

using engine::Quaternion;
using engine::Vector3;
using engine::render::Light;

namespace {
// Turns z about the z axis, then x about the x axis, then y about the y axis, all about the world axes.
Quaternion FromEulerDegrees(const Vector3& degrees) {
    constexpr float kDegToRad = 0.017453292f;
    const Vector3 r = degrees * kDegToRad;
    // The rightmost factor acts first. The default (50, -30, 0) turns +z to about (-0.32, -0.77,
    // 0.56), so the light points downwards.
    const glm::quat q = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                        glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return Quaternion::From(q);
}
} // namespace

Quaternion PerObjectShadowSetting::LightRotation() {
    switch (lightDirectionType) {
    case LightDirectionType::MainDirectionalLight: {
        Light* light = findMainLight.get();
        // A light found earlier is kept without checking its name again.
        if (!light || !light->gameObject()->activeSelf()) {
            // Drops the inactive light, so eulerAngles apply when the search finds no other.
            light = nullptr;
            for (Light* candidate : Light::activeLights())
                if (candidate->gameObject()->Name() == "MainLight") {
                    light = candidate;
                    findMainLight = candidate;
                    break;
                }
        }
        if (light) return FromEulerDegrees(light->transform()->rotation().eulerAngles());
        return FromEulerDegrees(eulerAngles);
    }
    case LightDirectionType::EulerAngles:
        return FromEulerDegrees(eulerAngles);
    }
    // Reached only by a value outside the enum.
    return Quaternion::identity();
}
