/*
 * Looks layers up in a fixed table of 32 names, where an empty entry marks an unnamed layer.
 */
#include "engine/render/LayerMask.h"

#include <array>

namespace engine::render {
namespace {
std::array<std::string, 32>& Table() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
} // namespace

int LayerMask::NameToLayer(const std::string& name) {
    // Unnamed entries hold the empty text, so without this test an empty name would match the
    // first gap, layer 3 in the initial table.
    if (name.empty()) return -1;
    // The lowest index wins when layers share a name.
    for (int i = 0; i < 32; ++i)
        if (Table()[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) { return layer >= 0 && layer < 32 ? Table()[layer] : std::string(); }

void LayerMask::SetLayerName(int layer, const std::string& name) {
    if (layer >= 0 && layer < 32) Table()[layer] = name;
}

} // namespace engine::render
