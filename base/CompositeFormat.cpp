/*
 * Expands format strings such as "{0,8:N2}" and turns each argument into text. CompositeFormat
 * parses the string and calls FormatArg::Format for each item, then pads the result. Numbers
 * formatted in decimal first become a Decimal, a digit string with a point position, and rounding,
 * grouping and exponents are worked out on those characters. Malformed items and indexes out of
 * range throw FormatException.
 */
#include "base/CompositeFormat.h"

#include "engine/core/Errors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

[[noreturn]] void Bad() {
    throw engine::FormatException("Input string was not in a correct format.");
}

// A decimal number: the digits, the decimal point after `point` of them (it may lie outside them).
struct Decimal {
    bool negative = false;
    std::string digits;
    // Digits "15" mean 1.5 with point 1, 150 with point 3 and 0.015 with point -1.
    int point = 0;
};

Decimal OfInteger(bool negative, uint64_t magnitude) {
    Decimal d{negative, std::to_string(magnitude), 0};
    d.point = static_cast<int>(d.digits.size());
    return d;
}

// v (finite) in `significant` digits, rounded to nearest by the C library, trailing zeros dropped.
Decimal OfReal(double v, int significant) {
    char buf[64];
    // %e puts one digit before the point, hence significant - 1 after it. With 7 digits 1234.5
    // prints as 1.234500e+03, which ends up as digits "12345" and point 4.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    Decimal d;
    const char* p = buf;
    if (*p == '-') d.negative = true, ++p;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') d.digits += *p;
    // p stands on the 'e', so atoi reads the signed exponent; the 1 added is for the digit before
    // the point.
    d.point = std::atoi(p + 1) + 1;
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    // Negative zero loses its sign here, and point 1 makes zero print as "0".
    if (d.digits == "0") d.negative = false, d.point = 1;
    return d;
}

// Integer part and `decimals` decimals of d, the last rounded half away from zero.
std::pair<std::string, std::string> Fixed(const Decimal& d, int decimals) {
    // For 9.995 with 2 decimals, digits "9995" and point 1 give keep 3: units "999" is rounded up
    // by the following 5, the carry makes it "1000", and the split gives "10" and "00". A negative
    // keep means the value is below a tenth of the last decimal, so units stays empty and the
    // result is zero.
    const int keep = d.point + decimals; // digits of d at or above the last decimal
    std::string units;                   // d times 10^decimals, rounded
    if (keep >= 0) {
        units = d.digits.substr(0, std::min<size_t>(static_cast<size_t>(keep), d.digits.size()));
        units.resize(static_cast<size_t>(keep), '0');
        if (static_cast<size_t>(keep) < d.digits.size() && d.digits[static_cast<size_t>(keep)] >= '5') {
            size_t i = units.size();
            while (i > 0 && units[i - 1] == '9')
                units[--i] = '0';
            if (i == 0)
                units.insert(units.begin(), '1');
            else
                ++units[i - 1];
        }
    }
    // Leaves at least one digit for the integer part: units "5" with 2 decimals becomes "005", so
    // 0.05.
    if (units.size() < static_cast<size_t>(decimals) + 1) units.insert(0, decimals + 1 - units.size(), '0');
    const size_t split = units.size() - static_cast<size_t>(decimals);
    std::string whole = units.substr(0, split);
    // For a whole part of nothing but zeros the search gives npos, and the min then keeps the last
    // zero.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    return {whole, units.substr(split)};
}

std::string Grouped(const std::string& whole) {
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three, as in
        // 1,234,567.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return out;
}

std::string FixedText(const Decimal& d, int decimals, bool grouped) {
    auto [whole, fraction] = Fixed(d, decimals);
    // Tested after rounding, so -0.004 with 2 decimals gives "0.00" without a sign.
    bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string out = d.negative && !zero ? "-" : "";
    out += grouped ? Grouped(whole) : whole;
    if (decimals > 0) out += "." + fraction;
    return out;
}

// The default form of a real: fixed point from 0.0001 up to below 10^significant, an exponent outside.
std::string GeneralText(const Decimal& d, int significant) {
    const int exponent = d.point - 1;
    std::string out = d.negative ? "-" : "";
    if (exponent > -5 && exponent < significant) {
        // 0.00012 has digits "12" and point -3, so three zeros go between "0." and the digits.
        if (d.point <= 0) return out + "0." + std::string(static_cast<size_t>(-d.point), '0') + d.digits;
        std::string whole =
            d.digits.substr(0, std::min<size_t>(d.digits.size(), static_cast<size_t>(d.point)));
        whole.resize(static_cast<size_t>(d.point), '0');
        out += whole;
        if (d.digits.size() > static_cast<size_t>(d.point))
            out += "." + d.digits.substr(static_cast<size_t>(d.point));
        return out;
    }
    // Scientific form: digits "15" with point 21 give "1.5E+20". The exponent has at least two
    // digits.
    out += d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return out + e;
}

} // namespace

std::string FormatArg::Format(std::string_view format) const {
    if (kind_ == Kind::Text) return text_;
    // A standard format: one letter and at most two digits of precision; anything else is the default form.
    char letter = 0;
    int precision = -1;
    if (!format.empty() && std::isalpha(static_cast<unsigned char>(format[0])) && format.size() <= 3 &&
        std::all_of(format.begin() + 1, format.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
        if (format.size() > 1) precision = std::atoi(std::string(format.substr(1)).c_str());
    }
    // Other letters fall back to the default form too, and their precision is then ignored.
    if (letter != 'D' && letter != 'X' && letter != 'F' && letter != 'N') letter = 0;

    if (kind_ == Kind::Real) {
        // Checked before NaN and infinity, so these formats fail for every real value.
        if (letter == 'D' || letter == 'X') throw engine::FormatException("Format specifier was invalid.");
        if (std::isnan(real_)) return "NaN";
        if (std::isinf(real_)) return real_ < 0 ? "-Infinity" : "Infinity";
        Decimal d = OfReal(real_, digits_);
        if (letter == 0) return GeneralText(d, digits_);
        return FixedText(d, precision < 0 ? 2 : precision, letter == 'N');
    }

    const bool negative = kind_ == Kind::Signed && signed_ < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does
    // not fit a signed one.
    const uint64_t magnitude = kind_ == Kind::Unsigned ? unsigned_
                               : negative              ? 0 - static_cast<uint64_t>(signed_)
                                                       : static_cast<uint64_t>(signed_);
    if (letter == 'X') {
        uint64_t bits = kind_ == Kind::Unsigned ? unsigned_ : static_cast<uint64_t>(signed_);
        // Cuts off the sign extension above the argument's width: -1 with bits_ 8 gives FF. The
        // test for 64 is needed because shifting a 64-bit value by 64 is undefined.
        if (bits_ < 64) bits &= (uint64_t{1} << bits_) - 1;
        char buf[32];
        std::snprintf(buf, sizeof buf, format[0] == 'x' ? "%0*llx" : "%0*llX", std::max(precision, 1),
                      static_cast<unsigned long long>(bits));
        return buf;
    }
    Decimal d = OfInteger(negative, magnitude);
    if (letter == 'F' || letter == 'N') return FixedText(d, precision < 0 ? 2 : precision, letter == 'N');
    // The precision counts digits without the sign, so -5 as D3 is "-005".
    if (letter == 'D' && precision > static_cast<int>(d.digits.size()))
        d.digits.insert(0, static_cast<size_t>(precision) - d.digits.size(), '0');
    return (negative ? "-" : "") + d.digits;
}

std::string CompositeFormat(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    size_t i = 0;
    const size_t n = format.size();
    auto skipBlanks = [&] {
        while (i < n && format[i] == ' ')
            ++i;
    };
    // Reads at least one digit and leaves i behind the last. The limit is tested at each digit,
    // which keeps value from overflowing and bounds the padding a width can ask for.
    auto number = [&](size_t& value) {
        if (i >= n || format[i] < '0' || format[i] > '9') Bad();
        value = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + static_cast<size_t>(format[i] - '0');
            if (value > 1000000) Bad();
            ++i;
        }
    };
    while (i < n) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            Bad();
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        size_t index = 0;
        // Blanks are accepted after the index but not before it, so "{ 0}" is an error.
        number(index);
        skipBlanks();
        bool left = false;
        size_t width = 0;
        if (i < n && format[i] == ',') {
            ++i;
            skipBlanks();
            if (i < n && format[i] == '-') {
                left = true;
                ++i;
            }
            number(width);
            skipBlanks();
        }
        std::string_view itemFormat;
        // The item's format runs to the first '}' and keeps its blanks, so "{0: N2}" passes " N2",
        // which Format treats as the default form.
        if (i < n && format[i] == ':') {
            size_t start = ++i;
            while (i < n && format[i] != '}')
                ++i;
            itemFormat = format.substr(start, i - start);
        }
        // Also catches a string that ends inside an item.
        if (i >= n || format[i] != '}') Bad();
        ++i;
        if (index >= args.size())
            throw engine::FormatException("Index (zero based) must be greater than or equal to zero and less "
                                          "than the size of the argument list.");
        const std::string arg = args[index].Format(itemFormat);
        // Measured in code points, not bytes, so that text outside ASCII lines up. Text longer
        // than the width is kept whole.
        size_t len = CodePoints(arg);
        std::string pad = width > len ? std::string(width - len, ' ') : std::string();
        out += left ? arg + pad : pad + arg;
    }
    return out;
}
