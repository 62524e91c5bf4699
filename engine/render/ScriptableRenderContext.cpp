/*
 * Replays command buffers into per-camera logs while tracking which temporary targets are live.
 * SetCurrentCamera picks the log, but the live temporaries are shared by all cameras of the
 * context.
 */
#include "engine/render/ScriptableRenderContext.h"

namespace engine::render {

void ScriptableRenderContext::ExecuteCommandBuffer(const CommandBuffer& buffer) {
    // Creates the camera's log at its first execution.
    Log& log = logs_[current_];
    log.buffers.push_back(buffer.name());
    for (const RenderCommand& c : buffer.commands()) {
        // A second Get of a live name replaces its descriptor, and one Release then removes the
        // name, since gets are not counted.
        if (auto* get = std::get_if<cmd::GetTemporaryRT>(&c)) live_[get->name] = get->descriptor;
        if (auto* rel = std::get_if<cmd::ReleaseTemporaryRT>(&c)) live_.erase(rel->name);
        log.commands.push_back(c);
    }
}

const std::vector<RenderCommand>& ScriptableRenderContext::FrameLog(const Camera* camera) const {
    // Static, so the returned reference stays valid for a camera without a log.
    static const std::vector<RenderCommand> none;
    auto it = logs_.find(camera);
    return it == logs_.end() ? none : it->second.commands;
}

const std::vector<std::string>& ScriptableRenderContext::ExecutedBuffers(const Camera* camera) const {
    static const std::vector<std::string> none;
    auto it = logs_.find(camera);
    return it == logs_.end() ? none : it->second.buffers;
}

std::optional<RenderTextureDescriptor> ScriptableRenderContext::Temporary(const std::string& name) const {
    auto it = live_.find(name);
    if (it == live_.end()) return std::nullopt;
    return it->second;
}

} // namespace engine::render
