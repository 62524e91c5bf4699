/*
 * Turns each draw call into a record of the shape with the colour and matrix set at that moment.
 * The draw methods all go through Record, which copies both from one shared state, so a later
 * SetColor or SetMatrix leaves earlier drawings as they were.
 */
#include "engine/render/Gizmos.h"

namespace engine::render {
namespace {
struct State {
    Vector4 color{1, 1, 1, 1};
    Matrix4x4 matrix = Matrix4x4::identity();
    std::vector<Gizmos::Drawing> drawings;
};
State& S() {
    static State state;
    return state;
}
// Values a shape has no use for come in as zero or null. The mesh is kept as a bare pointer, which
// does not keep it alive.
void Record(Gizmos::Shape shape, const Vector3& center, const Vector3& size, float radius, const Mesh* mesh) {
    S().drawings.push_back({shape, S().color, S().matrix, center, size, radius, mesh});
}
} // namespace

Vector4 Gizmos::color() {
    return S().color;
}
void Gizmos::SetColor(const Vector4& value) {
    S().color = value;
}
Matrix4x4 Gizmos::matrix() {
    return S().matrix;
}
void Gizmos::SetMatrix(const Matrix4x4& value) {
    S().matrix = value;
}

void Gizmos::DrawWireCube(const Vector3& center, const Vector3& size) {
    Record(Shape::WireCube, center, size, 0, nullptr);
}
void Gizmos::DrawWireSphere(const Vector3& center, float radius) {
    Record(Shape::WireSphere, center, {}, radius, nullptr);
}
void Gizmos::DrawSphere(const Vector3& center, float radius) {
    Record(Shape::Sphere, center, {}, radius, nullptr);
}
void Gizmos::DrawMesh(const Mesh* mesh) {
    Record(Shape::Mesh, {}, {}, 0, mesh);
}

const std::vector<Gizmos::Drawing>& Gizmos::drawings() {
    return S().drawings;
}

void Gizmos::ResetForTests() {
    // Assigns over the same static object, so a reference taken from drawings() stays valid and
    // then reads as empty.
    S() = State{};
}

} // namespace engine::render
