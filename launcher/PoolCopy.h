// Copies and releases of package-sized byte arrays on pool tasks, so that handing a package from one step
// of the launcher to the next never lengthens a main-thread frame.
#pragma once

#include "engine/core/Routine.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace ZorvaHybrid {

// Copies `from` into `to` (none gives none). `owner` holds `from` alive until the copy has run; the caller
// must not change `from` meanwhile. Small arrays are copied at once.
engine::Routine CopyOnPool(std::shared_ptr<const void> owner, const std::optional<std::vector<uint8_t>>& from,
                           std::optional<std::vector<uint8_t>>& to);

// Drops `owner` on a pool task and waits for it: when that was the last reference, a package-sized
// buffer goes back to the system there, not in a frame, and before the next step allocates its own.
engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner);

// The same for bytes the caller owns; `bytes` is none afterwards.
engine::Routine ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes);

} // namespace ZorvaHybrid
