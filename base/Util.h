// The build side's names of the settings asset, and MD5-verified file copy and read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ZorvaBuild::Util {

// The resource name of the settings asset.
inline constexpr const char* RUNTIMEDATA_FILENAME = "RuntimeData";
// The settings asset's place in the build project; nothing at run time reads it.
inline constexpr const char* RUNTIMEDATA_FILEPATH = "Assets/ZorvaBuild/Resources/RuntimeData.asset";

// Copies f1 over f2 until the MD5 texts of both files agree, at most maxRetryCount + 2 attempts with no
// pause; the last attempt's failure is raised (engine::IOException, or the file error itself).
void SafeCopyFile(const std::string& f1, const std::string& f2, int maxRetryCount);
// The file's bytes, read until their MD5 agrees with the MD5 of the file read again; attempts as above.
std::vector<uint8_t> SafeReadBytes(const std::string& file, int maxRetryCount);
// Tests only: the MD5 text of a file as the two operations above take it; an empty function restores
// MD5Helper::File2MD5. Not safe while either operation runs.
void SetFileMD5ForTests(std::function<std::string(const std::string& file)> md5);

// Runs preDispose when given, then releases the object (Dispose(), or reset() of a smart pointer);
// nothing for a missing object; every failure is swallowed.
template <class T>
void SafeDispose(T& disposable, const std::function<void()>& preDispose = {}) {
    try {
        if constexpr (std::is_constructible_v<bool, const T&>) {
            if (!disposable) return;
        }
        if (preDispose) preDispose();
    } catch (...) {
    }
    try {
        if constexpr (requires { disposable.reset(); }) disposable.reset();
        else if constexpr (requires { disposable->Dispose(); }) disposable->Dispose();
        else disposable.Dispose();
    } catch (...) {
    }
}

} // namespace ZorvaBuild::Util
