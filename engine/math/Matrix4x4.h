// A 4x4 matrix with the platform's conventions: column vectors (M * v), read and written as (row, column).
//
// Projection matrices are in the OpenGL form (clip z from -1 to 1, view space looking down -z), as the
// platform's own Perspective and Ortho give them; a camera's world-to-camera matrix turns the left-handed
// world into that view space.
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <glm/mat4x4.hpp>

namespace engine {

class Matrix4x4 {
public:
    // The zero matrix, as the platform's default value.
    Matrix4x4() : m_(0.0f) {}
    explicit Matrix4x4(const glm::mat4& m) : m_(m) {}
    // From four columns.
    Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3);

    static Matrix4x4 identity() { return Matrix4x4(glm::mat4(1.0f)); }
    static Matrix4x4 zero() { return Matrix4x4(); }
    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    // Translation * rotation * scale.
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
    // `fovDegrees` is the vertical field of view.
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // A view matrix at `from` looking at `to`, in the platform's left-handed form (no z flip).
    static Matrix4x4 LookAt(const Vector3& from, const Vector3& to, const Vector3& up);

    float operator()(int row, int column) const { return m_[column][row]; }
    float& operator()(int row, int column) { return m_[column][row]; }
    Vector4 GetColumn(int i) const;
    Vector4 GetRow(int i) const;
    void SetColumn(int i, const Vector4& v);
    void SetRow(int i, const Vector4& v);

    // The zero matrix when this one cannot be inverted, as the platform gives.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const { return m_ == glm::mat4(1.0f); }

    Matrix4x4 operator*(const Matrix4x4& o) const { return Matrix4x4(m_ * o.m_); }
    Vector4 operator*(const Vector4& v) const;
    bool operator==(const Matrix4x4& o) const { return m_ == o.m_; }

    // Transforms a point with the full matrix and divides by w.
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Transforms a point by the upper 3x4 part (no projection).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Transforms a direction (no translation).
    Vector3 MultiplyVector(const Vector3& v) const;

    const glm::mat4& AsGlm() const { return m_; }

private:
    glm::mat4 m_;
};

} // namespace engine
