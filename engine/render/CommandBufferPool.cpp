/*
 * Recycles command buffers through a last-in, first-out free list, so a new one is allocated only
 * when that list is empty.
 */
#include "engine/render/CommandBufferPool.h"

#include <vector>

namespace engine::render {
namespace {
std::vector<std::shared_ptr<CommandBuffer>> g_free;
int g_outstanding = 0;
} // namespace

std::shared_ptr<CommandBuffer> CommandBufferPool::Get(const std::string& name) {
    std::shared_ptr<CommandBuffer> b;
    if (g_free.empty()) {
        b = std::make_shared<CommandBuffer>();
    } else {
        b = std::move(g_free.back());
        g_free.pop_back();
    }
    b->SetName(name);
    ++g_outstanding;
    return b;
}

void CommandBufferPool::Release(std::shared_ptr<CommandBuffer>& buffer) {
    if (!buffer) return;
    // Cleared on the way in: Get only renames a pooled buffer and relies on it holding no commands
    // from its last user.
    buffer->Clear();
    g_free.push_back(std::move(buffer));
    buffer.reset();
    --g_outstanding;
}

int CommandBufferPool::outstanding() { return g_outstanding; }

} // namespace engine::render
