// A command buffer that records typed commands; executing it on the render context appends them to the
// frame log of the camera being rendered, which tests read.
#pragma once

#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/RenderTarget.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine::render {

// Forward declarations are enough, since the commands hold these types only through pointers and
// shared_ptr.
class Material;
class Mesh;
class Renderer;

// The render queue range an objects draw selects.
enum class RenderQueueType { Opaque, Transparent };

namespace cmd {
// Temporary targets are identified by name: a release carries only the name, so it has to repeat
// the one used here.
struct GetTemporaryRT {
    std::string name;
    RenderTextureDescriptor descriptor;
    FilterMode filter = FilterMode::Point;
};
struct ReleaseTemporaryRT {
    std::string name;
};
// A blit without a material is a plain copy; pass -1 means every pass.
struct Blit {
    RenderTargetIdentifier source;
    RenderTargetIdentifier dest;
    std::shared_ptr<Material> material;
    int pass = -1;
};
struct SetGlobalTexture {
    std::string name;
    RenderTargetIdentifier value;
};
struct SetGlobalFloat {
    std::string name;
    float value = 0;
};
struct SetGlobalVector {
    std::string name;
    Vector4 value;
};
struct SetGlobalMatrix {
    std::string name;
    Matrix4x4 value;
};
// Holds its own copy of the whole array, so one command sets all the matrices under a single name.
struct SetGlobalMatrixArray {
    std::string name;
    std::vector<Matrix4x4> values;
};
struct SetRenderTarget {
    RenderTargetIdentifier target;
};
// The flags are independent; the colour is recorded even when clearColor is false.
struct ClearRenderTarget {
    bool clearDepth = true;
    bool clearColor = true;
    Vector4 color;
};
struct SetViewport {
    Rect rect;
};
struct SetViewProjectionMatrices {
    Matrix4x4 view;
    Matrix4x4 projection;
};
// The renderer is a plain pointer that the command doesn't own, so it must outlive any reader that
// follows it, whereas the material is kept alive by the command. CommandBuffer fills these structs
// by position: swapping two fields of the same type, such as submesh and pass, would still compile
// and silently exchange their values.
struct DrawRenderer {
    const Renderer* renderer = nullptr;
    std::shared_ptr<Material> material;
    int submesh = 0;
    int pass = -1;
};
// The mesh is not owned and must outlive the command's readers; the matrix is stored by value, so
// moving the object later doesn't alter a recorded draw.
struct DrawMesh {
    const Mesh* mesh = nullptr;
    Matrix4x4 matrix;
    std::shared_ptr<Material> material;
    int submesh = 0;
    int pass = -1;
};
// One draw with a matrix for each instance. The submesh comes before the material here, unlike in
// DrawMesh, and the recording methods follow the same order.
struct DrawMeshInstanced {
    const Mesh* mesh = nullptr;
    int submesh = 0;
    std::shared_ptr<Material> material;
    int pass = -1;
    std::vector<Matrix4x4> matrices;
    // The block's values as they were when the draw was recorded; null when drawn without one.
    std::shared_ptr<const MaterialPropertyBlock> properties;
};
// The visible renderers of a queue range and layer mask whose shaders have one of the pass names.
struct DrawRenderers {
    RenderQueueType renderQueueType = RenderQueueType::Opaque;
    int layerMask = 0;
    std::vector<std::string> passNames;
    // When null, no material is put in place of the renderers' own, and the pass index below has
    // nothing to refer to.
    std::shared_ptr<Material> overrideMaterial;
    int overrideMaterialPassIndex = 0;
};
struct BeginSample {
    std::string name;
};
// Carries the name again, as nothing in the buffer pairs it with its BeginSample; the recorder has
// to keep the two balanced and nested.
struct EndSample {
    std::string name;
};
} // namespace cmd

using RenderCommand =
    std::variant<cmd::GetTemporaryRT, cmd::ReleaseTemporaryRT, cmd::Blit, cmd::SetGlobalTexture, cmd::SetGlobalFloat,
                 cmd::SetGlobalVector, cmd::SetGlobalMatrix, cmd::SetRenderTarget, cmd::ClearRenderTarget,
                 cmd::SetViewport, cmd::SetViewProjectionMatrices, cmd::DrawRenderer, cmd::DrawMesh,
                 cmd::DrawMeshInstanced, cmd::DrawRenderers, cmd::BeginSample, cmd::EndSample,
                 cmd::SetGlobalMatrixArray>;

// Each recording method appends one command, so the list's order is the order of the calls.
// Nothing is checked or drawn while recording: names, null pointers and pass numbers are stored as
// given. The class has no lock, so one buffer must not be recorded from two threads at once.
class CommandBuffer {
public:
    explicit CommandBuffer(std::string name = {}) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // A reference to the live list: recording may reallocate it and Clear empties it, so copy the
    // commands to keep them past either.
    const std::vector<RenderCommand>& commands() const { return commands_; }
    // Keeps the name, so a buffer can be refilled and used again. Until it is called, new commands
    // pile up behind the old ones.
    void Clear() { commands_.clear(); }

    void GetTemporaryRT(const std::string& name, const RenderTextureDescriptor& desc,
                        FilterMode filter = FilterMode::Point) {
        // The cmd:: prefix is needed here and below, because inside the class the plain name finds
        // the method rather than the struct.
        commands_.push_back(cmd::GetTemporaryRT{name, desc, filter});
    }
    void GetTemporaryRT(const std::string& name, int width, int height, int depthBuffer = 0,
                        FilterMode filter = FilterMode::Point,
                        RenderTextureFormat format = RenderTextureFormat::Default) {
        // Packs the loose arguments into a descriptor and passes it to the overload above. The
        // order changes on the way: depthBuffer comes before the format among the parameters but
        // after it in the descriptor. A 256 by 128 call with defaults records {256, 128, Default,
        // 0, 1} with Point filtering.
        GetTemporaryRT(name, RenderTextureDescriptor{width, height, format, depthBuffer, 1}, filter);
    }
    void ReleaseTemporaryRT(const std::string& name) { commands_.push_back(cmd::ReleaseTemporaryRT{name}); }
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest) {
        // The null material is what marks a plain copy; the -1 only keeps the field at its
        // default.
        commands_.push_back(cmd::Blit{source, dest, nullptr, -1});
    }
    // Passing a null material here records the same command as the overload above when pass is
    // left at its default.
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest,
              std::shared_ptr<Material> material, int pass = -1) {
        commands_.push_back(cmd::Blit{source, dest, std::move(material), pass});
    }
    void SetGlobalTexture(const std::string& name, const RenderTargetIdentifier& value) {
        commands_.push_back(cmd::SetGlobalTexture{name, value});
    }
    void SetGlobalFloat(const std::string& name, float value) { commands_.push_back(cmd::SetGlobalFloat{name, value}); }
    void SetGlobalVector(const std::string& name, const Vector4& value) {
        commands_.push_back(cmd::SetGlobalVector{name, value});
    }
    void SetGlobalMatrix(const std::string& name, const Matrix4x4& value) {
        commands_.push_back(cmd::SetGlobalMatrix{name, value});
    }
    void SetGlobalMatrixArray(const std::string& name, const std::vector<Matrix4x4>& values) {
        // Copies the matrices, so the caller may reuse or change its vector straight after the
        // call.
        commands_.push_back(cmd::SetGlobalMatrixArray{name, values});
    }
    void SetRenderTarget(const RenderTargetIdentifier& target) { commands_.push_back(cmd::SetRenderTarget{target}); }
    void ClearRenderTarget(bool clearDepth, bool clearColor, const Vector4& color) {
        commands_.push_back(cmd::ClearRenderTarget{clearDepth, clearColor, color});
    }
    void SetViewport(const Rect& rect) { commands_.push_back(cmd::SetViewport{rect}); }
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
        // Both matrices go into one command, so a reader of the log never meets a new view with an
        // old projection.
        commands_.push_back(cmd::SetViewProjectionMatrices{view, projection});
    }
    void DrawRenderer(const Renderer* renderer, std::shared_ptr<Material> material, int submesh = 0, int pass = -1) {
        commands_.push_back(cmd::DrawRenderer{renderer, std::move(material), submesh, pass});
    }
    void DrawMesh(const Mesh* mesh, const Matrix4x4& matrix, std::shared_ptr<Material> material, int submesh = 0,
                  int pass = -1) {
        // The mesh pointer is stored without a null check, while the matrix is copied into the
        // command.
        commands_.push_back(cmd::DrawMesh{mesh, matrix, std::move(material), submesh, pass});
    }
    // Takes the matrices by value and moves them on: a caller that passes a temporary or uses
    // std::move avoids copying the array.
    void DrawMeshInstanced(const Mesh* mesh, int submesh, std::shared_ptr<Material> material, int pass,
                           std::vector<Matrix4x4> matrices) {
        commands_.push_back(
            cmd::DrawMeshInstanced{mesh, submesh, std::move(material), pass, std::move(matrices), nullptr});
    }
    void DrawMeshInstanced(const Mesh* mesh, int submesh, std::shared_ptr<Material> material, int pass,
                           std::vector<Matrix4x4> matrices, const MaterialPropertyBlock& properties) {
        // Copies the block at this moment, so the caller can change it for its next draw without
        // altering this one. The copy is const and shared, so copying the command into another
        // list doesn't duplicate the block.
        commands_.push_back(cmd::DrawMeshInstanced{mesh, submesh, std::move(material), pass, std::move(matrices),
                                                   std::make_shared<const MaterialPropertyBlock>(properties)});
    }
    void DrawRenderers(RenderQueueType queue, int layerMask, std::vector<std::string> passNames,
                       std::shared_ptr<Material> overrideMaterial, int overrideMaterialPassIndex) {
        // Records only the selection, not a list of renderers, so which ones it covers is left to
        // whoever interprets the command.
        commands_.push_back(cmd::DrawRenderers{queue, layerMask, std::move(passNames),
                                               std::move(overrideMaterial), overrideMaterialPassIndex});
    }
    void BeginSample(const std::string& name) { commands_.push_back(cmd::BeginSample{name}); }
    void EndSample(const std::string& name) { commands_.push_back(cmd::EndSample{name}); }

private:
    std::string name_;
    // Commands in recording order. Each element holds its values and shares its materials, so
    // materials stay alive until Clear or the buffer's destruction, or longer if a copied command
    // still refers to them.
    std::vector<RenderCommand> commands_;
};

} // namespace engine::render
