// Shared pieces for render tests: a resource manager that hands out named materials, and readers of a
// camera's frame log.
#pragma once

#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "host/bridge/AssetTypes.h"
#include "host/bridge/IResManager.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace render_test {

// Answers look-ups by name with whatever asset it holds under that name, whatever the type asked for (as a
// cache keyed by name does); counts every look-up.
class FakeResManager : public IResManager {
public:
    std::map<std::string, AssetPtr> materials;
    std::map<std::string, int> lookups;

    std::shared_ptr<engine::Texture2D> GetTexture(const std::string&) override { return nullptr; }
    AssetPtr GetAsset(const std::string& name, AssetType) override {
        ++lookups[name];
        auto it = materials.find(name);
        return it == materials.end() ? nullptr : it->second;
    }
    void Clear() override {}
    void ClearAllCachedAsset() override {}
    std::shared_ptr<engine::Font> PreferredFont() const override { return nullptr; }
    void SetPreferredFont(std::shared_ptr<engine::Font>) override {}
};

inline std::shared_ptr<engine::render::Material> MakeMaterial(const std::string& name, int passes = 9) {
    return std::make_shared<engine::render::Material>(std::make_shared<engine::render::Shader>(name, passes), name);
}

// The commands of one kind in a log, in order.
template <class T>
std::vector<T> Commands(const std::vector<engine::render::RenderCommand>& log) {
    std::vector<T> out;
    for (const auto& c : log)
        if (auto* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
}

} // namespace render_test
