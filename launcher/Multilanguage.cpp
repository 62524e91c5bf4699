/*
 * Looks up dialog texts in a table that is loaded on first use. GetString asks Dict for the table,
 * and Dict builds the asset name from the system language through ResNameOf and parses the rows.
 * The static table is the only state, and it is set only while a load has succeeded or is running.
 */
#include "launcher/Multilanguage.h"

#include "base/JsonHelper.h"
#include "engine/core/Debug.h"
#include "engine/io/Resources.h"

namespace ZorvaHybrid {

std::string Multilanguage::ResNameOf(engine::SystemLanguage language) {
    using L = engine::SystemLanguage;
    switch (language) {
    case L::Arabic: return "string_ar";
    // The unspecified Chinese value shares the simplified table.
    case L::Chinese:
    case L::ChineseSimplified: return "string_zh_CN";
    case L::ChineseTraditional: return "string_tw";
    case L::Dutch: return "string_nl";
    case L::French: return "string_fr";
    case L::German: return "string_de";
    case L::Indonesian: return "string_id";
    case L::Italian: return "string_it";
    case L::Japanese: return "string_jp";
    case L::Korean: return "string_kr";
    case L::Portuguese: return "string_pt";
    case L::Russian: return "string_ru";
    case L::Spanish: return "string_es";
    case L::Thai: return "string_th";
    case L::Vietnamese: return "string_vi";
    default: return "string_en";
    }
}

std::string Multilanguage::ResName() { return ResNameOf(engine::Application::systemLanguage()); }

const std::optional<std::map<std::string, std::string>>& Multilanguage::Dict() {
    if (_dict) return _dict;
    auto asset = engine::Resources::LoadTextAsset("Text/" + ResName());
    // Returns the still empty optional, so a failed load is not remembered.
    if (!asset) return _dict;
    _dict.emplace();
    try {
        for (const auto& row : JsonHelper::GetJsonArrays<std::string>(asset->text())) {
            // One short row rejects the whole table; entries after the second are ignored.
            if (row.size() < 2) throw engine::FormatException("a text row needs a key and a text");
            (*_dict)[row[0]] = row[1]; // a later row replaces an earlier one
        }
    } catch (const std::exception& e) {
        // Drops the rows read before the error; otherwise the check at the top would serve a
        // partial table from then on.
        _dict.reset();
        engine::Debug::LogException(e);
    }
    return _dict;
}

std::string Multilanguage::GetString(const std::string& key) {
    const auto& dict = Dict();
    if (dict) {
        // find, unlike operator[], adds no entry for an unknown key.
        if (auto it = dict->find(key); it != dict->end()) return it->second;
    }
    return "missing multi-language text '" + key + "'";
}

void Multilanguage::ResetForTests() { _dict.reset(); }

} // namespace ZorvaHybrid
