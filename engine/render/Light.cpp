/*
 * Lights enrol in a process-wide list when constructed and leave it when destructed, so
 * activeLights only has to filter that list.
 */
#include "engine/render/Light.h"

#include "engine/core/GameObject.h"

#include <algorithm>

namespace engine::render {
namespace {
std::vector<Light*>& Registry() {
    static std::vector<Light*> lights;
    return lights;
}
} // namespace

Light::Light() {
    Registry().push_back(this);
}

Light::~Light() {
    auto& all = Registry();
    // Closes the gap without reordering the rest, which keeps the list in creation order.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<Light*> Light::activeLights() {
    std::vector<Light*> out;
    for (Light* l : Registry())
        if (!l->IsDestroyed() && l->gameObject() && l->gameObject()->activeInHierarchy()) out.push_back(l);
    return out;
}

} // namespace engine::render
