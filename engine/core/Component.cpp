/*
 * Takes transform and name from the owning game object, with fallbacks when unattached.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace engine {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::Name() const {
    return gameObject_ ? gameObject_->Name() : Object::Name();
}

void Component::DestroyNow() {
    // Keeps this alive until return, even if removal drops the last other reference.
    auto keep = shared_from_this();
    MarkDestroyed();
    if (gameObject_) gameObject_->RemoveComponent(this);
}

} // namespace engine
