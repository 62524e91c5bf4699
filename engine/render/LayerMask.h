// The project's layer table: names of the 32 layers. The engine's own layers are named from the start;
// the project names its others (SetLayerName) when it starts. Main thread only.
#pragma once

#include <string>

namespace engine::render {

class LayerMask {
public:
    // The index of the layer with that name, or -1 when none has it.
    static int NameToLayer(const std::string& name);
    // The name of the layer, or the empty text.
    static std::string LayerToName(int layer);
    // Names (or, with the empty text, unnames) a layer from 0 to 31; other indices are ignored.
    static void SetLayerName(int layer, const std::string& name);
};

} // namespace engine::render
