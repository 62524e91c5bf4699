// A font by name, as the UI texts use it.
#pragma once

#include "engine/core/Object.h"

#include <string>

namespace engine {

class Font : public Object {
public:
    explicit Font(std::string name) : Object(std::move(name)) {}
};

} // namespace engine
