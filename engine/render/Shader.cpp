/*
 * Stores the global shader floats in one process-wide map, where setting a name again overwrites
 * its value.
 */
#include "engine/render/Shader.h"

#include <map>

namespace engine::render {
namespace {
// Built at first use, so it exists whenever a caller first reaches it.
std::map<std::string, float>& Floats() {
    static std::map<std::string, float> values;
    return values;
}
} // namespace

void Shader::SetGlobalFloat(const std::string& name, float value) { Floats()[name] = value; }

std::optional<float> Shader::GetGlobalFloat(const std::string& name) {
    auto it = Floats().find(name);
    if (it == Floats().end()) return std::nullopt;
    return it->second;
}

void Shader::ClearGlobalsForTests() { Floats().clear(); }

} // namespace engine::render
