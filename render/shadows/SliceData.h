// One slice of the shadow atlas: the objects that share it, the renderers that cast into it and the values
// computed for it each frame. Main thread only.
//
// The member and renderer lists are sets: an entry is never listed twice, and their order (the order of
// joining) carries no meaning. A destroyed member stays listed (reading as none) until the slice is emptied.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "render/shadows/SliceDataPerFrame.h"

#include <vector>

class SliceData {
public:
    std::vector<engine::Ref<engine::GameObject>> gameObjects;
    std::vector<engine::Ref<engine::render::Renderer>> renderers;
    SliceDataPerFrame sliceDataPerFrame;

    // True while some member exists and is active in the scene (it and all its parents switched on).
    bool IsValid() const;
    bool ShouldRender() const { return IsValid() && !sliceDataPerFrame.disabled; }
    bool Holds(const engine::GameObject* go) const;

    // Adds the object, and the first renderer on the object itself when its material has the "ShadowCaster"
    // pass switched on. A renderer whose material has that pass off logs an engine error with the object's
    // name and casts nothing; a renderer without a material raises an invalid-operation error after the
    // object has joined.
    void BindGameObject(engine::GameObject* go);
    // Empties the slice.
    void InValidate();
};
