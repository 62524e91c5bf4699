// Releases of package-sized byte arrays on pool tasks, so that handing a package from one step of the
// launcher to the next never lengthens a main-thread frame by giving a big buffer back to the system.
#pragma once

#include "engine/core/Routine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZorvaHybrid {

// Drops `owner` on a pool task and waits for it: when that was the last reference, a package-sized
// buffer goes back to the system there, not in a frame, and before the next step allocates its own.
engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner);

// The same for bytes the caller owns; `bytes` is none afterwards.
engine::Routine ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes);

} // namespace ZorvaHybrid
