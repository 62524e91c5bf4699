// Composite formatting: "{0}", "{1,-8}", "{2:X8}", with "{{" and "}}" for braces.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// One argument of a composite format: a text, or a number that its item's format string applies to.
//
// Format strings of a number, a letter and an optional precision of one or two digits:
//   D, Dp  integer only: decimal digits, at least p of them (zeros in front)
//   X, Xp  integer only: hexadecimal digits (x: lower case), at least p; a negative value as the two's
//          complement of its own width
//   F, Fp  fixed point with p decimals (2 when not given)
//   N, Np  as F, the integer part in groups of three digits with ","
// Any other format string gives the default form: decimal for an integer; for a real number its 15
// significant digits (7 for a float) without trailing zeros, written with an exponent ("1E+15", "5E-05")
// from 1E+15 up and below 0.0001. F and N round a real from those significant digits, halves away from
// zero. D or X of a real raises engine::FormatException. A text ignores its format string; a truth value
// is the text "True" or "False".
class FormatArg {
public:
    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : FormatArg(std::string_view(text)) {}
    FormatArg(const char* text) : FormatArg(std::string_view(text ? text : "")) {}
    FormatArg(char c) : kind_(Kind::Text), text_(1, c) {}
    FormatArg(bool b) : FormatArg(std::string_view(b ? "True" : "False")) {}
    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>) FormatArg(I v)
        : kind_(std::is_signed_v<I> ? Kind::Signed : Kind::Unsigned), bits_(8 * sizeof(I)) {
        if constexpr (std::is_signed_v<I>)
            signed_ = v;
        else
            unsigned_ = v;
    }
    FormatArg(double v) : kind_(Kind::Real), real_(v), digits_(15) {}
    FormatArg(float v) : kind_(Kind::Real), real_(v), digits_(7) {}

    // The argument's text under the format string format ("" for the default form).
    std::string Format(std::string_view format) const;

private:
    enum class Kind : uint8_t { Text, Signed, Unsigned, Real };
    Kind kind_;
    std::string text_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    int bits_ = 64;
    double real_ = 0;
    int digits_ = 15;
};

// The format with each item replaced by its argument's text, padded to the item's alignment. A malformed
// item or an index without an argument raises engine::FormatException.
std::string CompositeFormat(std::string_view format, const std::vector<FormatArg>& args);
