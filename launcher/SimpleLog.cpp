/*
 * Builds a local-time prefix and puts it before each message handed to the engine log. The
 * exception overloads write two entries, a stamped warning and then the exception itself without a
 * stamp. The class keeps no state of its own.
 */
#include "launcher/SimpleLog.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"

#include <cstdio>
#include <ctime>

namespace ZorvaHybrid {

std::string SimpleLog::PrefixAt(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    // localtime_r fills this local struct, whereas localtime would share one static buffer between
    // threads.
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    char buf[32];
    // For times before the epoch the remainder is negative, so -250 becomes 750 and the field
    // keeps three digits.
    std::snprintf(buf, sizeof buf, "[%02d.%02d.%02d.%03d]", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

std::string SimpleLog::Prefix() { return PrefixAt(std::chrono::system_clock::now()); }

void SimpleLog::Log(std::string_view strMsg) { engine::Debug::Log(Prefix() + std::string(strMsg)); }
void SimpleLog::LogWarning(std::string_view strMsg) { engine::Debug::LogWarning(Prefix() + std::string(strMsg)); }
void SimpleLog::LogError(std::string_view strMsg) { engine::Debug::LogError(Prefix() + std::string(strMsg)); }

void SimpleLog::LogException(const std::exception& ex) {
    engine::Debug::LogWarning(Prefix() + "Exception Occurred:");
    engine::Debug::LogException(ex);
}

void SimpleLog::LogException(const std::exception& ex, const engine::Object* context) {
    engine::Debug::LogWarning(Prefix() + "Exception Occurred:", context);
    // Engine exceptions are labelled with their Kind(); others get a fixed label, so a
    // std::runtime_error("x") reads "std::exception: x".
    const auto* pe = dynamic_cast<const engine::Exception*>(&ex);
    const std::string text = pe ? std::string(pe->Kind()) + ": " + ex.what() : std::string("std::exception: ") + ex.what();
    engine::Debug::Write(engine::LogType::Exception, text, context);
}

} // namespace ZorvaHybrid
