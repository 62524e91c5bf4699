// A UI text label.
#pragma once

#include "engine/core/Behaviour.h"

#include <string>

namespace engine {

// Holds a label's string, colour and font size as plain values that the setters replace without
// any range check; a new label is empty, opaque white and of size 14.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

class Text : public Behaviour {
public:
    const std::string& text() const { return text_; }
    void SetText(std::string t) { text_ = std::move(t); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    int fontSize() const { return fontSize_; }
    void SetFontSize(int s) { fontSize_ = s; }

private:
    std::string text_;
    Color color_;
    int fontSize_ = 14;
};

} // namespace engine
