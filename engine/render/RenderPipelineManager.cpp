/*
 * Holds the two camera events as function-local statics, each built at its first use and shared by
 * all callers.
 */
#include "engine/render/RenderPipelineManager.h"

namespace engine::render {

RenderPipelineManager::CameraEvent& RenderPipelineManager::beginCameraRendering() {
    static CameraEvent e;
    return e;
}

RenderPipelineManager::CameraEvent& RenderPipelineManager::endCameraRendering() {
    static CameraEvent e;
    return e;
}

} // namespace engine::render
