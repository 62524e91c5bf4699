// Releases of package-sized byte arrays on pool tasks, so that handing a package from one step of the
// launcher to the next never lengthens a main-thread frame by giving a big buffer back to the system.
#pragma once

#include "engine/core/Routine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZorvaHybrid {

// How long a step waits on the engine's real-time clock for a pool thread to begin a short task of its own
// (a release, a slice copy) before it takes the task back and does the work itself: far longer than a free
// pool takes, so only a pool held by other work gets there, and such a pool never holds the step.
inline constexpr float kPoolStartSeconds = 1;

// Drops `owner` on a pool task and waits for it: when that was the last reference, a package-sized
// buffer goes back to the system there, not in a frame, and before the next step allocates its own. A
// release that no pool thread has begun within kPoolStartSeconds is made here, in this frame.
engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner);

// The same for bytes the caller owns; `bytes` is none afterwards.
engine::Routine ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes);

} // namespace ZorvaHybrid
