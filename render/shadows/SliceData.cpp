/*
 * Tracks the objects sharing a slice and the renderers drawn for them. Binding lists the object
 * before checking its renderer, and validity looks at objects alone, so a slice can be valid with
 * no renderers.
 */
#include "render/shadows/SliceData.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"

#include <algorithm>

using engine::GameObject;
using engine::render::Renderer;

bool SliceData::IsValid() const {
    return std::any_of(gameObjects.begin(), gameObjects.end(), [](const auto& ref) {
        const GameObject* go = ref.get();
        return go && go->activeInHierarchy();
    });
}

bool SliceData::Holds(const GameObject* go) const {
    // Without the null test, a null argument would match a destroyed member, which reads as none.
    return go &&
           std::any_of(gameObjects.begin(), gameObjects.end(), [go](const auto& ref) { return ref == go; });
}

void SliceData::BindGameObject(GameObject* go) {
    if (!Holds(go)) gameObjects.emplace_back(go);
    Renderer* renderer = go->GetComponent<Renderer>();
    if (!renderer) return;
    const auto material = renderer->sharedMaterial();
    if (!material)
        throw engine::InvalidOperationException("The renderer of " + go->Name() + " has no material.");
    if (!material->GetShaderPassEnabled("ShadowCaster")) {
        engine::Debug::LogError(go->Name(), go);
        return;
    }
    // Reached for objects already listed too, so binding again picks up a renderer whose pass was
    // switched on since.
    if (std::none_of(renderers.begin(), renderers.end(), [renderer](const auto& r) { return r == renderer; }))
        renderers.emplace_back(renderer);
}

void SliceData::InValidate() {
    gameObjects.clear();
    renderers.clear();
}
