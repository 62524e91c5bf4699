// A UI image showing a sprite.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

#include <functional>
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
    void SetFillAmount(float f) {
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        if (f == fill_) return;
        fill_ = f;
        if (!fillListener_) return;
        auto listener = fillListener_; // a listener may replace itself
        CallGameCode([&] { listener(fill_); });
    }
    // Called after every change of the fill amount, also several within one frame; one that throws is
    // logged.
    void SetFillListener(std::function<void(float)> listener) { fillListener_ = std::move(listener); }

private:
    std::shared_ptr<Sprite> sprite_;
    Color color_;
    float fill_ = 1;
    std::function<void(float)> fillListener_;
};

} // namespace engine
