// A component that draws its object: shared materials and a world box. Mesh renderers (MeshRenderer.h) and
// skinned mesh renderers (SkinnedMeshRenderer.h) derive from it. Main thread only.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Material.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine::render {

class Renderer : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }

    // One material per submesh, as the platform lists them; the first is the renderer's material.
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return sharedMaterials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
        sharedMaterials_ = std::move(materials);
    }
    // The first material, or null when there is none.
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material) { sharedMaterials_ = {std::move(material)}; }

    // The world box: the local box carried through the object's transform, unless set by hand.
    Bounds bounds() const;
    void SetBounds(const Bounds& worldBounds) { boundsOverride_ = worldBounds; }
    // Back to the box that follows the object.
    void ResetBounds() { boundsOverride_.reset(); }

    // The object's transform as a matrix (identity without an object).
    Matrix4x4 localToWorldMatrix() const;

protected:
    // The box in the object's own space; a zero box at its origin unless a subclass knows its mesh.
    virtual Bounds localBounds() const { return {}; }

private:
    bool enabled_ = true;
    std::vector<std::shared_ptr<Material>> sharedMaterials_;
    std::optional<Bounds> boundsOverride_;
};

} // namespace engine::render
