// A shader by name (the stand-in draws nothing: a shader is its name and pass count), and the engine's
// global shader values, which Shader::SetGlobal* set at once, outside any command buffer.
#pragma once

#include "engine/core/Object.h"

#include <optional>
#include <string>

namespace engine::render {

class Shader : public Object {
public:
    explicit Shader(std::string name, int passCount = 1) : Object(std::move(name)), passCount_(passCount) {}
    int passCount() const { return passCount_; }

    // Main thread only.
    static void SetGlobalFloat(const std::string& name, float value);
    // None while never set.
    static std::optional<float> GetGlobalFloat(const std::string& name);
    static void ClearGlobalsForTests();

private:
    int passCount_;
};

} // namespace engine::render
