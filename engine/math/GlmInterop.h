// Conversions between the engine's math types and glm, for the math sources and the render stand-in.
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

inline glm::vec3 ToGlm(const Vector3& v) { return {v.x, v.y, v.z}; }
inline glm::vec4 ToGlm(const Vector4& v) { return {v.x, v.y, v.z, v.w}; }
inline glm::quat ToGlm(const Quaternion& q) { return q.ToGlm(); }
inline Vector3 FromGlm(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline Vector4 FromGlm(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }
inline Quaternion FromGlm(const glm::quat& q) { return Quaternion::From(q); }

} // namespace engine
