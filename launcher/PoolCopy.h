// Copies and releases of package-sized byte arrays on pool tasks, so that handing a package from one step
// of the launcher to the next never lengthens a main-thread frame.
#pragma once

#include "engine/core/Routine.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/ThreadPool.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace ZorvaHybrid {

// Copies `from` into `to` (none gives none). `owner` holds `from` alive until the copy has run; the caller
// must not change `from` meanwhile. Small arrays are copied at once.
inline engine::Routine CopyOnPool(std::shared_ptr<const void> owner, const std::optional<std::vector<uint8_t>>& from,
                                  std::optional<std::vector<uint8_t>>& to) {
    constexpr size_t kInline = 1 << 20;
    if (!from || from->size() <= kInline) {
        to = from;
        co_return;
    }
    auto task = engine::Task<std::vector<uint8_t>>::Run([owner, source = &*from] { return *source; });
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
    if (!task.IsCompletedSuccessfully()) std::rethrow_exception(task.Exception());
    to = std::move(*task.Result());
}

// Drops `owner` on a pool task: when that was the last reference, a package-sized buffer is returned to
// the system there, not in a frame.
inline void ReleaseOnPool(std::shared_ptr<const void>&& owner) {
    if (!owner) return;
    engine::ThreadPool::QueueUserWorkItem([held = std::move(owner)]() mutable { held.reset(); });
}

// The same for bytes the caller owns.
inline void ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return;
    ReleaseOnPool(std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)));
    bytes.reset();
}

} // namespace ZorvaHybrid
