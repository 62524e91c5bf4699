// The render context of one pipeline frame: executed command buffers go to the frame log of the camera
// being rendered, and the temporaries they make and release are tracked.
#pragma once

#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderTarget.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::render {

class Camera;

class ScriptableRenderContext {
public:
    // Appends the buffer's commands to the current camera's log (the log of no camera outside one).
    void ExecuteCommandBuffer(const CommandBuffer& buffer);

    // The commands executed while `camera` was rendered, in order.
    const std::vector<RenderCommand>& FrameLog(const Camera* camera) const;
    // The buffer names of those executions, in order.
    const std::vector<std::string>& ExecutedBuffers(const Camera* camera) const;
    // Temporaries got and not released, by name, with the descriptor of their last Get.
    const std::map<std::string, RenderTextureDescriptor>& liveTemporaries() const { return live_; }
    std::optional<RenderTextureDescriptor> Temporary(const std::string& name) const;

    // For the pipeline: the camera whose log receives executions.
    void SetCurrentCamera(const Camera* camera) { current_ = camera; }

private:
    struct Log {
        std::vector<RenderCommand> commands;
        std::vector<std::string> buffers;
    };
    const Camera* current_ = nullptr;
    std::map<const Camera*, Log> logs_;
    std::map<std::string, RenderTextureDescriptor> live_;
};

} // namespace engine::render
