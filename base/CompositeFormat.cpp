#include "base/CompositeFormat.h"

#include "engine/core/Errors.h"

namespace {

size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

[[noreturn]] void Bad() { throw engine::FormatException("Input string was not in a correct format."); }

} // namespace

std::string CompositeFormat(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    size_t i = 0;
    const size_t n = format.size();
    auto skipBlanks = [&] {
        while (i < n && format[i] == ' ') ++i;
    };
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
        if (i < n && format[i] == ':') {
            while (i < n && format[i] != '}') ++i; // the format string of an argument that is text already
        }
        if (i >= n || format[i] != '}') Bad();
        ++i;
        if (index >= args.size())
            throw engine::FormatException(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        const std::string& arg = args[index];
        size_t len = CodePoints(arg);
        std::string pad = width > len ? std::string(width - len, ' ') : std::string();
        out += left ? arg + pad : pad + arg;
    }
    return out;
}
