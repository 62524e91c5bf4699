// Materials among the package resources: registered in code by name, as object templates are, and loaded
// by name. Main thread only.
#pragma once

#include "engine/render/Material.h"

#include <memory>
#include <string>

namespace engine::render {

class MaterialResources {
public:
    static void Register(const std::string& name, std::shared_ptr<Material> material);
    // The material, or null when none of that name is registered.
    static std::shared_ptr<Material> Load(const std::string& name);
    static void ResetForTests();
};

} // namespace engine::render
