/*
 * Forwards layer access to the game object; null reads as layer 0 and ignores sets.
 */
#include "engine/ui/Layers.h"

#include "engine/core/GameObject.h"

namespace engine {

int Layers::Get(const GameObject* go) {
    return go ? go->layer() : 0;
}

void Layers::Set(GameObject* go, int layer) {
    if (go) go->SetLayer(layer);
}

} // namespace engine
