// Holds the mesh that the object's mesh renderer draws.
#pragma once

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

#include <memory>

namespace engine::render {

class MeshFilter : public Component {
public:
    // Null when the filter has no mesh.
    const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { sharedMesh_ = std::move(mesh); }

private:
    std::shared_ptr<Mesh> sharedMesh_;
};

} // namespace engine::render
