/*
 * Takes the transform and name from the owning game object, with fallbacks when there is none.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace engine {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::Name() const {
    return gameObject_ ? gameObject_->Name() : Object::Name();
}

} // namespace engine
