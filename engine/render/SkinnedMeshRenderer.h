// Draws a skinned mesh that it holds itself; its box is the mesh's unless set (bones are not simulated).
#pragma once

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

#include <memory>
#include <optional>

namespace engine::render {

class SkinnedMeshRenderer : public Renderer {
public:
    // Null when the renderer has no mesh.
    const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { sharedMesh_ = std::move(mesh); }
    void SetLocalBounds(const Bounds& b) { localBounds_ = b; }

protected:
    Bounds localBounds() const override {
        if (localBounds_) return *localBounds_;
        return sharedMesh_ ? sharedMesh_->bounds() : Bounds{};
    }

private:
    std::shared_ptr<Mesh> sharedMesh_;
    std::optional<Bounds> localBounds_;
};

} // namespace engine::render
