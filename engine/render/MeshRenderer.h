// Draws the mesh of the MeshFilter on its own object; without a filter or a mesh it draws nothing.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"

namespace engine::render {

class MeshRenderer : public Renderer {
protected:
    Bounds localBounds() const override {
        const MeshFilter* filter = GetComponent<MeshFilter>();
        return filter && filter->sharedMesh() ? filter->sharedMesh()->bounds() : Bounds{};
    }
};

} // namespace engine::render
