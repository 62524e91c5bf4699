#include "launcher/PoolRelease.h"

#include "launcher/ClaimableTask.h"
#include "launcher/HybridDataOperator.h"

namespace ZorvaHybrid {

engine::Routine ReleaseOnPool(std::shared_ptr<const void> owner) {
    if (!owner) co_return;
    // The task drops the owner through a slot it shares with this routine, so that a take-back leaves the
    // owner here, not inside the queued item until the pool comes to it.
    auto slot = std::make_shared<std::shared_ptr<const void>>(std::move(owner));
    auto task = ClaimableTask<bool>::Run([slot] {
        slot->reset();
        return true;
    });
    co_await HybridDataOperator::UntilDoneOrPast(HybridDataOperator::Now() + kPoolStartSeconds,
                                                 [&task] { return task.IsCompleted(); });
    if (task.IsCompleted()) co_return;
    if (task.TakeBack()) {
        slot->reset();
        co_return;
    }
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); }); // under way: one free
}

engine::Routine ReleaseOnPool(std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) co_return;
    std::shared_ptr<const void> owner = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    bytes.reset();
    co_await ReleaseOnPool(std::move(owner));
}

} // namespace ZorvaHybrid
