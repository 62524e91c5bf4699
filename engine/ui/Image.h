// A UI image showing a sprite.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

#include <memory>

namespace engine {

class Image : public Behaviour {
public:
    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    // The filled part, 0 to 1 (progress bars).
    float fillAmount() const { return fill_; }
    void SetFillAmount(float f) { fill_ = f < 0 ? 0 : (f > 1 ? 1 : f); }

private:
    std::shared_ptr<Sprite> sprite_;
    Color color_;
    float fill_ = 1;
};

} // namespace engine
