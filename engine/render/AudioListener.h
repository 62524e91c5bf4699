// The component that hears the scene for the player; the stand-in plays no sound, only its switch counts.
#pragma once

#include "engine/core/Behaviour.h"

namespace engine::render {

class AudioListener : public Behaviour {};

} // namespace engine::render
