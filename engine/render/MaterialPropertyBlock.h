// Per-draw shader values that override a material's without changing it (arrays read per instance by an
// instanced draw). A value copied into a command buffer is fixed when the command is recorded.
#pragma once

#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"

#include <map>
#include <string>
#include <vector>

namespace engine::render {

class MaterialPropertyBlock {
public:
    void SetMatrixArray(const std::string& name, std::vector<Matrix4x4> values) {
        matrixArrays_[name] = std::move(values);
    }
    void SetVectorArray(const std::string& name, std::vector<Vector4> values) {
        vectorArrays_[name] = std::move(values);
    }
    // Empty while never set.
    std::vector<Matrix4x4> GetMatrixArray(const std::string& name) const { return Find(matrixArrays_, name); }
    std::vector<Vector4> GetVectorArray(const std::string& name) const { return Find(vectorArrays_, name); }

    void Clear() {
        matrixArrays_.clear();
        vectorArrays_.clear();
    }
    bool isEmpty() const { return matrixArrays_.empty() && vectorArrays_.empty(); }

private:
    template <class M> static typename M::mapped_type Find(const M& m, const std::string& name) {
        auto it = m.find(name);
        return it == m.end() ? typename M::mapped_type{} : it->second;
    }
    std::map<std::string, std::vector<Matrix4x4>> matrixArrays_;
    std::map<std::string, std::vector<Vector4>> vectorArrays_;
};

} // namespace engine::render
