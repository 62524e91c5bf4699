// Reading and writing bare JSON arrays through the wrapper object {"array": [...]}, over nlohmann-json.
//
// T maps to JSON as nlohmann-json maps it (records through their to_json/from_json, by field name).
#pragma once

#include "engine/core/Errors.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class JsonHelper {
public:
    template <class T>
    struct Wrapper {
        std::vector<T> array;
    };

    // The elements of the JSON array text json. A text that does not parse as such an array raises
    // engine::FormatException.
    // The value of a JSON number as Int (a float truncated toward zero); none for anything else and for a
    // number that Int cannot hold.
    template <class Int>
        requires std::is_integral_v<Int>
    static std::optional<Int> ToIntegral(const nlohmann::json& value) {
        using Limits = std::numeric_limits<Int>;
        if (value.is_number_unsigned()) {
            const auto v = value.get<uint64_t>();
            if (v <= static_cast<uint64_t>(Limits::max())) return static_cast<Int>(v);
        } else if (value.is_number_integer()) {
            const auto v = value.get<int64_t>();
            if (std::in_range<Int>(v)) return static_cast<Int>(v);
        } else if (value.is_number_float()) {
            const double v = std::trunc(value.get<double>());
            // [lo, hi) holds exactly the values of Int; both bounds are powers of two, exact as doubles.
            const double hi = std::ldexp(1.0, Limits::digits);
            const double lo = Limits::is_signed ? -hi : 0.0;
            if (std::isfinite(v) && v >= lo && v < hi) return static_cast<Int>(v);
        }
        return std::nullopt;
    }

    template <class T>
    static std::vector<T> GetJsonArray(const std::string& json) {
        try {
            auto doc = nlohmann::json::parse("{\"array\": " + json + "}");
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                // nlohmann converts an out-of-range float with an undefined cast; check each element.
                const auto& array = doc.at("array");
                if (!array.is_array()) throw engine::FormatException("not an array");
                std::vector<T> out;
                for (const auto& e : array) {
                    auto v = ToIntegral<T>(e);
                    if (!v) throw engine::FormatException("array element is no number of the element type");
                    out.push_back(*v);
                }
                return out;
            }
            return doc.at("array").get<std::vector<T>>();
        } catch (const nlohmann::json::exception& e) {
            throw engine::FormatException(e.what());
        }
    }

    // The inner arrays of an array of flat arrays such as [["a","b"],["c","d"]]; an empty list on any
    // failure, even when some inner arrays were read before it. Inner arrays are found by scanning for
    // "[" and "]", so they must hold no nested array and no "]" inside their texts.
    template <class T>
    static std::vector<std::vector<T>> GetJsonArrays(const std::string& json) {
        std::vector<std::vector<T>> result;
        try {
            size_t start = json.find('[', 1);
            if (json.empty() || start == std::string::npos) return {};
            for (;;) {
                size_t end = json.find(']', start);
                if (end == std::string::npos)
                    throw engine::FormatException("Error start in index: " + std::to_string(start));
                result.push_back(GetJsonArray<T>(json.substr(start, end - start + 1)));
                start = json.find('[', end);
                if (start == std::string::npos) return result;
            }
        } catch (...) {
            return {};
        }
    }

    // "[" + the JSON text of each element joined by "," + "]". A failure of the writer raises
    // engine::FormatException.
    template <class T>
    static std::string ToJsonArray(const std::vector<T>& array) {
        std::string out = "[";
        try {
            for (size_t i = 0; i < array.size(); ++i) {
                if (i) out += ",";
                out += nlohmann::json(array[i]).dump();
            }
        } catch (const nlohmann::json::exception& e) {
            throw engine::FormatException(e.what());
        }
        return out + "]";
    }
};
