// The size of the screen in pixels; cameras that draw to the screen take their pixel size from it.
#pragma once

namespace engine::render {

class Screen {
public:
    static int width();
    static int height();
    // Main thread only; cameras read the new size from their next use. 1920 x 1080 until set.
    static void SetResolution(int width, int height);
};

} // namespace engine::render
