// Process-wide graphics state of the stand-in; main thread only.
#pragma once

namespace engine::render {

class GL {
public:
    // When true, front and back faces are swapped for culling (a mirrored projection needs it).
    static bool invertCulling();
    static void SetInvertCulling(bool value);
};

} // namespace engine::render
