#include "engine/ui/Layers.h"

#include "engine/core/GameObject.h"

namespace engine {
namespace {
// The layer rides on the object as a component of its own, so the core object stays as it is.
class LayerComponent : public Component {
public:
    int layer = 0;
};
} // namespace

int Layers::Get(const GameObject* go) {
    auto* c = go ? go->GetComponent<LayerComponent>() : nullptr;
    return c ? c->layer : 0;
}

void Layers::Set(GameObject* go, int layer) {
    auto* c = go->GetComponent<LayerComponent>();
    if (!c) c = go->AddComponent<LayerComponent>();
    c->layer = layer;
}

} // namespace engine
