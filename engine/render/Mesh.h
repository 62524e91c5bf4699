// A mesh built at run time: vertices, texture coordinates and one triangle list per submesh.
#pragma once

#include "engine/core/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <string>
#include <vector>

namespace engine::render {

class Mesh : public Object {
public:
    explicit Mesh(std::string name = {}) : Object(std::move(name)) {}

    const std::vector<Vector3>& vertices() const { return vertices_; }
    void SetVertices(std::vector<Vector3> v) { vertices_ = std::move(v); }
    const std::vector<Vector2>& uv() const { return uv_; }
    void SetUV(std::vector<Vector2> uv) { uv_ = std::move(uv); }
    // Triangles of submesh 0, as vertex indices, three per triangle.
    const std::vector<int>& triangles() const { return triangles_; }
    void SetTriangles(std::vector<int> t) { triangles_ = std::move(t); }

    // Submeshes drawn one by one (a renderer's submesh index); 1 unless set.
    int subMeshCount() const { return subMeshCount_; }
    void SetSubMeshCount(int count) { subMeshCount_ = count; }

    // Sends the mesh to the graphics device. Marked no longer readable, the platform drops the main-side
    // copy; the stand-in keeps it so that tests can read what was uploaded.
    void UploadMeshData(bool markNoLongerReadable) {
        if (markNoLongerReadable) isReadable_ = false;
    }
    bool isReadable() const { return isReadable_; }

    const Bounds& bounds() const { return bounds_; }
    // The bounds from the vertices.
    void RecalculateBounds() {
        if (vertices_.empty()) {
            bounds_ = {};
            return;
        }
        bounds_ = Bounds(vertices_[0], Vector3::zero());
        for (const Vector3& v : vertices_) bounds_.Encapsulate(v);
    }

private:
    std::vector<Vector3> vertices_;
    std::vector<Vector2> uv_;
    std::vector<int> triangles_;
    Bounds bounds_;
    int subMeshCount_ = 1;
    bool isReadable_ = true;
};

} // namespace engine::render
