/*
 * Keeps shared materials in one process-wide table: registering a name again replaces its entry,
 * and Load hands out the registered instance itself, not a copy.
 */
#include "engine/render/MaterialResources.h"

#include <map>

namespace engine::render {
namespace {
std::map<std::string, std::shared_ptr<Material>>& Registry() {
    static std::map<std::string, std::shared_ptr<Material>> materials;
    return materials;
}
} // namespace

void MaterialResources::Register(const std::string& name, std::shared_ptr<Material> material) {
    Registry()[name] = std::move(material);
}

std::shared_ptr<Material> MaterialResources::Load(const std::string& name) {
    // Uses find because operator[] would insert a null entry for an unknown name.
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

void MaterialResources::ResetForTests() { Registry().clear(); }

} // namespace engine::render
