/*
 * Frees large buffers on a pool task and lets the caller wait until that is done.
 */
#include "launcher/PoolRelease.h"

#include "engine/tasks/Task.h"

namespace ZorvaHybrid {

engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner) {
    if (!owner) co_return;
    auto task = engine::Task<bool>::Run([held = std::move(owner)]() mutable {
        held.reset();
        return true;
    });
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
}

engine::Routine ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) co_return;
    // The move takes over the buffer without copying it, so the pool task frees the original
    // memory.
    std::shared_ptr<const void> owner = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    bytes.reset();
    co_await ReleaseOnPool(std::move(owner));
}

} // namespace ZorvaHybrid
