/*
 * Turns a JSON list of names into shared sprites keyed by name, which look-ups then hand out
 * without creating new ones.
 */
#include "engine/ui/SpriteAtlas.h"

#include <nlohmann/json.hpp>

namespace engine {

SpriteAtlas::SpriteAtlas(std::string name, const std::vector<std::string>& spriteNames) : name_(std::move(name)) {
    // A repeated name replaces the earlier sprite, so spriteCount() counts distinct names.
    for (auto& n : spriteNames) sprites_[n] = std::make_shared<Sprite>(n);
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::FromJson(const std::string& name, const std::string& json) {
    // With exceptions off, malformed text gives a discarded value, which fails the is_object()
    // test.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array()) return nullptr;
    std::vector<std::string> names;
    for (auto& s : doc["sprites"])
        if (s.is_string()) names.push_back(s.get<std::string>());
    return std::make_shared<SpriteAtlas>(name, names);
}

} // namespace engine
