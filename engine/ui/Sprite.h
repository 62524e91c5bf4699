// A named picture, as taken from a sprite atlas.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Sprite {
public:
    explicit Sprite(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace engine
