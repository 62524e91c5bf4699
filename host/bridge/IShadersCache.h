// The game code's shader cache, installed in GlobalBridge.
#pragma once

#include <memory>
#include <string>

namespace engine::render {
class Shader;
}

class IShadersCache {
public:
    virtual ~IShadersCache() = default;
    // The shader of that name; what the fallback name means is the cache's business.
    virtual std::shared_ptr<engine::render::Shader> Get(const std::string& shaderName,
                                                        const std::string& fallbackShader) = 0;
};
