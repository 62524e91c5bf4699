/*
 * Finds the line for the local copy by plain text prefix, and only then splits that line and
 * parses its length. The first match is final: if it is malformed the search stops instead of
 * trying later lines.
 */
#include "launcher/HybridPatchList.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace ZorvaHybrid {
namespace {

// The fields of a patch-list line, split at "@-@".
std::vector<std::string_view> SplitFields(std::string_view line) {
    constexpr std::string_view kSep = "@-@";
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        // "a@-@5@-@m@-@9" gives a, 5, m, 9; a trailing separator gives an empty last field.
        size_t at = line.find(kSep, start);
        if (at == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, at - start));
        start = at + kSep.size();
    }
}

// A decimal 32-bit integer, allowing surrounding spaces and a leading sign; none for anything else.
std::optional<int32_t> ParseInt32(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars takes a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over, as in "12x", and values out of range, as 2147483648, are both refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

} // namespace

HybridPatchList::Choice HybridPatchList::Pick(const std::string& content, const std::string& localHashOut,
                                              int32_t localLengthOut) {
    Choice none;
    if (content.empty()) return none;
    // The closing separator makes the length match whole: 12 does not match a line with 123.
    const std::string prefix = localHashOut + "@-@" + std::to_string(localLengthOut) + "@-@";
    std::string_view rest = content;
    while (!rest.empty()) {
        // Splitting at either character leaves an empty line inside "\r\n", which is skipped
        // below.
        size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || !line.starts_with(prefix)) continue;
        auto fields = SplitFields(line);
        // The prefix already guarantees three fields, so this tests for the length field; further
        // fields are ignored.
        if (fields.size() < 4) return none;
        auto length = ParseInt32(fields[3]);
        if (!length) return none;
        return Choice{std::string(fields[2]), *length};
    }
    return none;
}

} // namespace ZorvaHybrid
