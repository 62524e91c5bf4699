#include "engine/render/CommandBufferPool.h"

#include <vector>

namespace engine::render {
namespace {
struct Pool {
    std::vector<std::unique_ptr<CommandBuffer>> free;
    int outstanding = 0;
};

// Shared, so that a buffer let go of after the pool itself (at exit) is simply deleted.
const std::shared_ptr<Pool>& ThePool() {
    static const std::shared_ptr<Pool> pool = std::make_shared<Pool>();
    return pool;
}
} // namespace

std::shared_ptr<CommandBuffer> CommandBufferPool::Get(const std::string& name) {
    const std::shared_ptr<Pool>& pool = ThePool();
    std::unique_ptr<CommandBuffer> b;
    if (pool->free.empty()) {
        b = std::make_unique<CommandBuffer>();
    } else {
        b = std::move(pool->free.back());
        pool->free.pop_back();
    }
    b->SetName(name);
    ++pool->outstanding;
    // The buffer comes back when its last handle goes, also when its holder never released it (a pass
    // that threw).
    std::shared_ptr<CommandBuffer> handle(b.release(), [home = std::weak_ptr<Pool>(pool)](CommandBuffer* raw) {
        std::unique_ptr<CommandBuffer> owned(raw);
        const auto pool = home.lock();
        if (!pool) return;
        --pool->outstanding;
        owned->Clear();
        try {
            pool->free.push_back(std::move(owned));
        } catch (...) {
            // Not kept: deleted here.
        }
    });
    return handle;
}

void CommandBufferPool::Release(std::shared_ptr<CommandBuffer>& buffer) { buffer.reset(); }

int CommandBufferPool::outstanding() { return ThePool()->outstanding; }

} // namespace engine::render
