// A picture in memory, as the engine's image decoder fills it. The stand-in keeps the encoded bytes and
// reads the size from a PNG or JPEG header; no pixels are decoded.
#pragma once

#include "engine/core/Object.h"

#include <cstdint>
#include <vector>

namespace engine {

class Texture2D : public Object {
public:
    Texture2D(int width, int height) : width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& encoded() const { return encoded_; }

    // The image decoder: sizes the texture to the PNG or JPEG image in `data` and gives true; other data
    // leaves the texture as it was and gives false.
    bool LoadImage(const std::vector<uint8_t>& data);

private:
    int width_;
    int height_;
    std::vector<uint8_t> encoded_;
};

} // namespace engine
