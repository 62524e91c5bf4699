// The launcher's own text table for its dialogs, in the system language: the package text asset
// "Text/" + the language's table name, a JSON array of [key, text] rows, read once and kept.
//
// Main thread only. A missing asset, or a table with an unusable row (which is logged), is tried again at
// the next request; a table once held is kept for the process, also when it is empty.
#pragma once

#include "engine/io/Application.h"

#include <map>
#include <optional>
#include <string>

namespace ZorvaHybrid {

class Multilanguage {
public:
    // The text of the key, or "missing multi-language text '" + key + "'".
    static std::string GetString(const std::string& key);

    // The table name of a language ("string_en" for every language without a table of its own).
    static std::string ResNameOf(engine::SystemLanguage language);

    // Forgets the table; the next request reads it again.
    static void ResetForTests();

private:
    static std::string ResName();
    static const std::optional<std::map<std::string, std::string>>& Dict();
    static inline std::optional<std::map<std::string, std::string>> _dict;
};

} // namespace ZorvaHybrid
