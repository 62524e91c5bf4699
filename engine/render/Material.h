// A material: a shader with named values and per-pass switches. Main thread only.
#pragma once

#include "engine/core/Object.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine::render {

class Material : public Object {
public:
    explicit Material(std::shared_ptr<Shader> shader, std::string name = {})
        : Object(std::move(name)), shader_(std::move(shader)) {}

    const std::shared_ptr<Shader>& shader() const { return shader_; }
    int passCount() const { return shader_ ? shader_->passCount() : 0; }

    void SetFloat(const std::string& name, float v) { floats_[name] = v; }
    void SetVector(const std::string& name, const Vector4& v) { vectors_[name] = v; }
    void SetMatrix(const std::string& name, const Matrix4x4& m) { matrices_[name] = m; }
    void SetTexture(const std::string& name, std::shared_ptr<Texture> t) { textures_[name] = std::move(t); }
    // A value never set reads as none.
    std::optional<float> GetFloat(const std::string& name) const { return Find(floats_, name); }
    std::optional<Vector4> GetVector(const std::string& name) const { return Find(vectors_, name); }
    std::optional<Matrix4x4> GetMatrix(const std::string& name) const { return Find(matrices_, name); }
    std::shared_ptr<Texture> GetTexture(const std::string& name) const {
        auto it = textures_.find(name);
        return it == textures_.end() ? nullptr : it->second;
    }

    // Shader passes are on unless switched off by their light-mode name.
    void SetShaderPassEnabled(const std::string& passName, bool enabled) { passEnabled_[passName] = enabled; }
    bool GetShaderPassEnabled(const std::string& passName) const {
        auto it = passEnabled_.find(passName);
        return it == passEnabled_.end() || it->second;
    }

private:
    template <class M>
    static std::optional<typename M::mapped_type> Find(const M& m, const std::string& name) {
        auto it = m.find(name);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
    std::shared_ptr<Shader> shader_;
    std::map<std::string, float> floats_;
    std::map<std::string, Vector4> vectors_;
    std::map<std::string, Matrix4x4> matrices_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::map<std::string, bool> passEnabled_;
};

// No material, or one the engine has destroyed: either way it has to be looked up again.
inline bool IsMissing(const std::shared_ptr<Material>& material) { return !material || material->IsDestroyed(); }

} // namespace engine::render
