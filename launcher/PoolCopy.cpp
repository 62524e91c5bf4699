/*
 * Moves the cost of copying and freeing large byte arrays onto pool tasks, while the calling
 * routine waits without blocking its thread. CopyOnPool fills the target only after the task has
 * succeeded, and both releases end in the same task.
 */
#include "launcher/PoolCopy.h"

#include "engine/tasks/Task.h"

#include <exception>

namespace ZorvaHybrid {

engine::Routine CopyOnPool(std::shared_ptr<const void> owner, const std::optional<std::vector<uint8_t>>& from,
                                  std::optional<std::vector<uint8_t>>& to) {
    // Arrays of up to 1 MiB, that size included, are copied in place without a task.
    constexpr size_t kInline = 1 << 20;
    if (!from || from->size() <= kInline) {
        to = from;
        co_return;
    }
    // The task reads through a bare pointer; the captured owner keeps the array behind it alive.
    auto task = engine::Task<std::vector<uint8_t>>::Run([owner, source = &*from] { return *source; });
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
    // A failed copy surfaces in the awaiting routine, and the target keeps its old value.
    if (!task.IsCompletedSuccessfully()) std::rethrow_exception(task.Exception());
    to = std::move(*task.Result());
}

engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner) {
    if (!owner) co_return;
    auto task = engine::Task<bool>::Run([held = std::move(owner)]() mutable {
        // Dropped inside the body, so the release is over before the task counts as completed.
        held.reset();
        return true;
    });
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
}

engine::Routine ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) co_return;
    std::shared_ptr<const void> owner = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    bytes.reset();
    co_await ReleaseOnPool(std::move(owner));
}

} // namespace ZorvaHybrid
