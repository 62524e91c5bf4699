// A light component; its direction is its object's rotation. Main thread only.
#pragma once

#include "engine/core/Behaviour.h"

#include <vector>

namespace engine::render {

enum class LightType { Spot, Directional, Point, Area };

class Light : public Behaviour {
public:
    Light();
    ~Light() override;

    // The lights whose objects are active in the hierarchy, in creation order, as the engine lists them.
    static std::vector<Light*> activeLights();

    LightType type() const { return type_; }
    void SetType(LightType value) { type_ = value; }

private:
    LightType type_ = LightType::Directional;
};

} // namespace engine::render
