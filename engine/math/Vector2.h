// A two-component vector: texture coordinates and screen points.
#pragma once

namespace engine {

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr bool operator==(const Vector2&) const = default;
};

} // namespace engine
