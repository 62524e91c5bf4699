// Scalar helpers with the platform's definitions (the sRGB transfer functions among them).
#pragma once

#include <cmath>

namespace engine {

class Mathf {
public:
    // sRGB-encoded value to linear.
    static float GammaToLinearSpace(float v) {
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    }
    // Linear value to sRGB-encoded.
    static float LinearToGammaSpace(float v) {
        return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    }
};

} // namespace engine
