// Tolerant reading of reply records from JSON, as the platform's JSON utility reads them: a member that is
// missing, null or of another type leaves the field at its default.
#pragma once

#include "base/JsonHelper.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ZorvaHybrid::jsonfields {

// The JSON object of a text; none when the text does not parse or is not an object.
inline std::optional<nlohmann::json> ParseObject(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

inline void Read(const nlohmann::json& obj, const char* key, bool& out) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_boolean()) out = it->get<bool>();
}

// A number that the field's type cannot hold (too large, not finite) also leaves the default.
template <class Int>
    requires std::is_integral_v<Int>
inline void Read(const nlohmann::json& obj, const char* key, Int& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (auto v = JsonHelper::ToIntegral<Int>(*it)) out = *v;
}

inline void Read(const nlohmann::json& obj, const char* key, std::optional<std::string>& out) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_string()) out = it->get<std::string>();
}

inline void Read(const nlohmann::json& obj, const char* key, std::optional<std::vector<std::string>>& out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) return;
    std::vector<std::string> list;
    for (const auto& e : *it)
        if (e.is_string()) list.push_back(e.get<std::string>());
    out = std::move(list);
}

} // namespace ZorvaHybrid::jsonfields
