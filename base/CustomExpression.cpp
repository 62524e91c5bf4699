#include "base/CustomExpression.h"

#include "base/BuildSettings.h"
#include "engine/core/Errors.h"

#include <charconv>

namespace {

const std::string& CheckedAlphabet() {
    const std::string& a = CustomExpression::_CODEMAP();
    if (a.size() != static_cast<size_t>(CustomExpression::_BASE))
        throw engine::InvalidOperationException("The base-57 alphabet of the build settings is not 57 characters long.");
    return a;
}

} // namespace

const std::string& CustomExpression::_CODEMAP() { return BuildSettings::Get().CodeMapAlphabet(); }

std::string CustomExpression::ZERO() { return std::string(1, CheckedAlphabet()[_IDX]); }

CustomExpression::CustomExpression(const std::string& decimal) {
    // As a decimal parse of the platform: blanks around the number and one leading sign are allowed.
    size_t b = decimal.find_first_not_of(" \t\r\n");
    size_t e = decimal.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) throw engine::FormatException("Input string was not in a correct format.");
    std::string_view t(decimal.data() + b, e - b + 1);
    // One sign at most, then only digits (from_chars alone would take the "-" of "+-5").
    const bool plus = t.front() == '+';
    if (plus) t.remove_prefix(1);
    std::string_view digits = !plus && t.front() == '-' ? t.substr(1) : t;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        throw engine::FormatException("Input string was not in a correct format.");
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size())
        throw engine::FormatException("Input string was not in a correct format.");
    _v = v;
}

std::string CustomExpression::ToString() const {
    const std::string& map = CheckedAlphabet();
    if (_v == 0) return ZERO();
    // The magnitude as unsigned, so that the lowest value has one too.
    uint64_t v = _v < 0 ? 0 - static_cast<uint64_t>(_v) : static_cast<uint64_t>(_v);
    std::string digits;
    while (v > 0) {
        digits.insert(digits.begin(), map[static_cast<size_t>(_IDX - static_cast<int64_t>(v % _BASE))]);
        v /= _BASE;
    }
    return _v < 0 ? "-" + digits : digits;
}
