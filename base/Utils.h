// Generic and file utilities for the launcher and the game code, with a version comparison.
#pragma once

#include "engine/android/AndroidJava.h"
#include "engine/core/Errors.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZorvaHot {

class Utils {
public:
    // defaultValue when index is not within param; a missing (empty) element gives T{}; an element of
    // another type raises engine::InvalidCastException.
    template <class T>
    static T Fetch(const std::vector<std::any>& param, int index, T defaultValue) {
        if (index < 0 || static_cast<size_t>(index) >= param.size()) return defaultValue;
        const std::any& e = param[static_cast<size_t>(index)];
        if (!e.has_value()) return T{};
        if (const T* v = std::any_cast<T>(&e)) return *v;
        throw engine::InvalidCastException("Specified cast is not valid.");
    }

    template <class T>
    static void Swap(T& lhs, T& rhs) {
        std::swap(lhs, rhs);
    }
    template <class T>
    static void Swap(std::vector<T>& array, int i, int j) {
        std::swap(array.at(static_cast<size_t>(i)), array.at(static_cast<size_t>(j)));
    }

    // A new map with the same keys and values (shared pointers stay shared).
    template <class Map>
    static Map DeepCopy(const Map& dictionary) {
        return Map(dictionary.begin(), dictionary.end());
    }

    // Creates or replaces the file with the bytes. Failures raise engine::IOException.
    static void SaveByteArray(const std::vector<uint8_t>& binData, const std::string& fileName);
    // Copies filePath over filePath2: 1 on success; on any failure its text goes to Logger::Log and -12.
    static int CopyFile(const std::string& filePath, const std::string& filePath2);

    // The numbers of a dotted version text; none for an empty text or a piece that is not a 32-bit integer.
    static std::optional<std::vector<int32_t>> GetVersionSegments(const std::string& versionStr);
    static bool IsVersion(const std::string& versionStr);
    // Whether the first version is at or above the second, comparing only the shorter number of segments;
    // false when either is not a version.
    static bool IsLargerOrEqual(const std::string& versionStr1, const std::string& versionStr2);

    // Calls the static Java method javaClass.apiName with args (ExecutionAndroidApi<void> for no result); the
    // class handle is released after the call. Failures raise engine::JavaException.
    template <class T = void, class... A>
    static T ExecutionAndroidApi(const std::string& javaClass, const std::string& apiName, A&&... args) {
        engine::AndroidJavaClass cls(javaClass);
        return cls.CallStatic<T>(apiName, std::forward<A>(args)...);
    }

    static bool IsSame(const std::vector<uint8_t>& oldData, const std::vector<uint8_t>& newData);
};

} // namespace ZorvaHot
