// A rotation. Euler angles are degrees applied z, then x, then y, as the platform applies them.
//
// Header-only, so that engine/core's transforms can hold poses without linking the math library.
#pragma once

#include "engine/math/Vector3.h"

#include <glm/gtc/quaternion.hpp>

namespace engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    // A rotation of `degrees` about `axis` (normalised here).
    static Quaternion AngleAxis(float degrees, const Vector3& axis) {
        return From(glm::angleAxis(glm::radians(degrees), glm::normalize(glm::vec3(axis.x, axis.y, axis.z))));
    }
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees) {
        return AngleAxis(yDegrees, Vector3::up()) * AngleAxis(xDegrees, Vector3::right()) *
               AngleAxis(zDegrees, Vector3::forward());
    }
    static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    static Quaternion Inverse(const Quaternion& q) { return From(glm::inverse(q.ToGlm())); }
    // A rotation whose forward (z) axis looks along `forward` with y as close to `up` as it can be.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up()) {
        const glm::vec3 f = glm::normalize(glm::vec3(forward.x, forward.y, forward.z));
        glm::vec3 r = glm::cross(glm::vec3(up.x, up.y, up.z), f);
        if (glm::length(r) < 1e-6f) // looking along `up`: turn about x as the platform does
            r = glm::cross(glm::vec3(0, 0, f.y > 0 ? -1 : 1), f);
        r = glm::normalize(r);
        return From(glm::quat_cast(glm::mat3(r, glm::cross(f, r), f)));
    }

    // The Euler angles in degrees (each in [0, 360)) that Euler() turns back into this rotation.
    Vector3 eulerAngles() const {
        const glm::mat3 r = glm::mat3_cast(glm::normalize(ToGlm())); // r[column][row]
        const float m12 = r[2][1];
        float ex, ey, ez;
        if (std::fabs(m12) < 0.99999f) {
            ex = std::asin(-m12);
            ey = std::atan2(r[2][0], r[2][2]);
            ez = std::atan2(r[0][1], r[1][1]);
        } else { // looking straight up or down: z folds into y
            ex = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
            ey = std::atan2(-r[0][2], r[0][0]);
            ez = 0;
        }
        auto degrees = [](float rad) {
            const float d = std::fmod(glm::degrees(rad), 360.0f);
            return d < 0 ? d + 360.0f : d;
        };
        return {degrees(ex), degrees(ey), degrees(ez)};
    }

    Quaternion operator*(const Quaternion& o) const { return From(ToGlm() * o.ToGlm()); }
    Vector3 operator*(const Vector3& v) const {
        const glm::vec3 r = ToGlm() * glm::vec3(v.x, v.y, v.z);
        return {r.x, r.y, r.z};
    }
    constexpr bool operator==(const Quaternion&) const = default;

    // glm's constructor takes w first.
    glm::quat ToGlm() const { return glm::quat(w, x, y, z); }
    static Quaternion From(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
};

} // namespace engine
