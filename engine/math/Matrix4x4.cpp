/*
 * Does the engine's matrix work on a glm::mat4, turning engine vectors and quaternions into glm's
 * types on the way in and back on the way out. glm stores columns, so a column is read or set
 * whole while a row is gathered across all four. In a product the right-hand factor acts on the
 * vector first.
 */
#include "engine/math/Matrix4x4.h"

#include "engine/math/GlmInterop.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

namespace engine {

Matrix4x4::Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
    : m_(ToGlm(c0), ToGlm(c1), ToGlm(c2), ToGlm(c3)) {}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) { return Matrix4x4(glm::translate(glm::mat4(1.0f), ToGlm(v))); }

// Normalising first keeps a quaternion that has drifted from unit length from adding scale to the
// matrix.
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) { return Matrix4x4(glm::mat4_cast(glm::normalize(ToGlm(q)))); }

Matrix4x4 Matrix4x4::Scale(const Vector3& v) { return Matrix4x4(glm::scale(glm::mat4(1.0f), ToGlm(v))); }

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
    // Scale acts first and translation last. With scale 2, a 90 degree turn about y and position
    // (5, 0, 0), the point (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (5, 0, -2).
    return Translate(pos) * Rotate(q) * Scale(s);
}

Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    return Matrix4x4(glm::perspectiveRH_NO(glm::radians(fovDegrees), aspect, zNear, zFar));
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    return Matrix4x4(glm::orthoRH_NO(left, right, bottom, top, zNear, zFar));
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
    // Points in front of `from` get a positive z here, whereas Perspective expects them at
    // negative z.
    return Matrix4x4(glm::lookAtLH(ToGlm(from), ToGlm(to), ToGlm(up)));
}

Vector4 Matrix4x4::GetColumn(int i) const { return FromGlm(m_[i]); }

Vector4 Matrix4x4::GetRow(int i) const { return {m_[0][i], m_[1][i], m_[2][i], m_[3][i]}; }

void Matrix4x4::SetColumn(int i, const Vector4& v) { m_[i] = ToGlm(v); }

void Matrix4x4::SetRow(int i, const Vector4& v) {
    m_[0][i] = v.x;
    m_[1][i] = v.y;
    m_[2][i] = v.z;
    m_[3][i] = v.w;
}

Matrix4x4 Matrix4x4::inverse() const {
    // glm::inverse divides by the determinant, so zero is caught first.
    if (glm::determinant(m_) == 0.0f) return zero();
    return Matrix4x4(glm::inverse(m_));
}

Matrix4x4 Matrix4x4::transpose() const { return Matrix4x4(glm::transpose(m_)); }

float Matrix4x4::determinant() const { return glm::determinant(m_); }

Vector4 Matrix4x4::operator*(const Vector4& v) const { return FromGlm(m_ * ToGlm(v)); }

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const glm::vec4 r = m_ * glm::vec4(ToGlm(p), 1.0f);
    // For an affine matrix w is 1 and the division changes nothing; under a perspective matrix it
    // does the foreshortening.
    return FromGlm(glm::vec3(r) / r.w);
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const { return FromGlm(glm::vec3(m_ * glm::vec4(ToGlm(p), 1.0f))); }

// With w = 0 the translation column contributes nothing.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const { return FromGlm(glm::vec3(m_ * glm::vec4(ToGlm(v), 0.0f))); }

} // namespace engine
