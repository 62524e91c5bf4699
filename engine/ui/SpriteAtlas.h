// A set of sprites by name. The package resource "<name>" holds the atlas as JSON: {"sprites": [names]}.
#pragma once

#include "engine/ui/Sprite.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SpriteAtlas {
public:
    SpriteAtlas(std::string name, const std::vector<std::string>& spriteNames);
    const std::string& name() const { return name_; }
    int spriteCount() const { return static_cast<int>(sprites_.size()); }
    // The sprite of that name, or null.
    std::shared_ptr<Sprite> GetSprite(const std::string& name) const;
    // Parses an atlas description; null when it is not one.
    static std::shared_ptr<SpriteAtlas> FromJson(const std::string& name, const std::string& json);

private:
    std::string name_;
    std::map<std::string, std::shared_ptr<Sprite>> sprites_;
};

} // namespace engine
