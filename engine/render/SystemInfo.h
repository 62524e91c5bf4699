// Facts of the graphics device that the render code asks for. Main thread only.
#pragma once

namespace engine::render {

class SystemInfo {
public:
    // Whether depth runs from 1 at the near plane to 0 at the far plane. False in the stand-in (the OpenGL
    // form) until set; tests set it to play the other graphics interfaces.
    static bool usesReversedZBuffer();
    static void SetUsesReversedZBuffer(bool value);
};

} // namespace engine::render
