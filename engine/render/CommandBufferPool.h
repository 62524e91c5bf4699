// Pooled command buffers by name. Main thread only; a buffer taken with Get goes back with Release, or
// when its last handle goes without it.
#pragma once

#include "engine/render/CommandBuffer.h"

#include <memory>
#include <string>

namespace engine::render {

class CommandBufferPool {
public:
    // An empty buffer with that name.
    static std::shared_ptr<CommandBuffer> Get(const std::string& name = {});
    // Lets go of the handle: the buffer is emptied and kept for reuse once no other handle holds it. A null
    // buffer is ignored.
    static void Release(std::shared_ptr<CommandBuffer>& buffer);
    // Buffers taken and not yet released; tests check that passes give theirs back.
    static int outstanding();
};

} // namespace engine::render
