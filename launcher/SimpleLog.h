// Time-stamped lines straight to the engine log ("[HH.mm.ss.fff]" in local time, then the message); the
// log switch of Logger does not silence them. Any thread.
#pragma once

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

namespace engine {
class Object;
}

namespace ZorvaHybrid {

class SimpleLog {
public:
    SimpleLog() = default;

    static void Log(std::string_view strMsg);
    static void LogWarning(std::string_view strMsg);
    static void LogError(std::string_view strMsg);
    static void LogException(const std::exception& ex);
    static void LogException(const std::exception& ex, const engine::Object* context);

    // The prefix for a local time.
    static std::string PrefixAt(std::chrono::system_clock::time_point time);

private:
    static std::string Prefix();
};

} // namespace ZorvaHybrid
