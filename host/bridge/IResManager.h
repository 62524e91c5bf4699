// The game code's resource service, installed in GlobalBridge.
#pragma once

#include "host/bridge/AssetTypes.h"

#include <memory>
#include <string>

namespace engine {
// Only declared: the interface handles both types through shared pointers, so users include the
// full definitions themselves.
class Font;
class Texture2D;
} // namespace engine

class IResManager {
public:
    virtual ~IResManager() = default;
    virtual std::shared_ptr<engine::Texture2D> GetTexture(const std::string& resName) = 0;
    // GlobalBridge's typed form passes AssetOf<T>() as the type and casts the result back with
    // AssetCast<T>.
    virtual AssetPtr GetAsset(const std::string& name, AssetType type) = 0;
    virtual void Clear() = 0;
    virtual void ClearAllCachedAsset() = 0;
    virtual std::shared_ptr<engine::Font> PreferredFont() const = 0;
    virtual void SetPreferredFont(std::shared_ptr<engine::Font> font) = 0;
};
