#include "launcher/PoolRelease.h"

#include "launcher/ClaimableTask.h"
#include "launcher/HybridDataOperator.h"

namespace ZorvaHybrid {

engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner) {
    if (!owner) co_return;
    // The task holds the last owner: it goes on the pool, or here when the task is taken back.
    auto task = ClaimableTask<bool>::Run([owner = std::move(owner)] { return true; });
    co_await HybridDataOperator::UntilDoneOrPast(HybridDataOperator::Now() + kPoolStartSeconds,
                                                 [&task] { return task.IsCompleted(); });
    if (task.IsCompleted() || task.TakeBack()) co_return;
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); }); // under way: one free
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
