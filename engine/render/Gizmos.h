// Editor drawings (gizmos) of the stand-in: each drawing is recorded with the colour and matrix in force,
// for tests to read; nothing is shown. Main thread only.
#pragma once

#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <vector>

namespace engine::render {

class Mesh;

class Gizmos {
public:
    enum class Shape { WireCube, WireSphere, Sphere, Mesh };
    struct Drawing {
        Shape shape;
        Vector4 color;
        Matrix4x4 matrix;
        Vector3 center;
        Vector3 size;     // cubes
        float radius = 0; // spheres
        const engine::render::Mesh* mesh = nullptr;
    };

    // White and the identity until set.
    static Vector4 color();
    static void SetColor(const Vector4& value);
    static Matrix4x4 matrix();
    static void SetMatrix(const Matrix4x4& value);

    static void DrawWireCube(const Vector3& center, const Vector3& size);
    static void DrawWireSphere(const Vector3& center, float radius);
    static void DrawSphere(const Vector3& center, float radius);
    static void DrawMesh(const engine::render::Mesh* mesh);

    static const std::vector<Drawing>& drawings();
    // Forgets the drawings and resets the colour and matrix.
    static void ResetForTests();
};

} // namespace engine::render
