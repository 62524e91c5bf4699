// The process-wide switchable log: silent until switched on, then to the engine log and to "_LOG.log".
//
// Every operation but Available and SetDebug does nothing while DEBUG is false. While it is on, the engine
// log gets the line first; most operations then also write one file line through FileDebug (kind Debug,
// Warning or Error). A file failure is raised to the caller after the engine-log line (engine::IOException).
// Callable from any thread.
#pragma once

#include "base/CompositeFormat.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Object;
}

class Logger {
public:
    // The switch; written on the main thread, read from any.
    static inline std::atomic<bool> DEBUG{false};

    static bool Available() { return DEBUG.load(std::memory_order_acquire); }
    // Changes the switch; a change writes "<color=yellow>Game Open LOG True|False</color>" to the engine log.
    static void SetDebug(bool debug);

    static void Log(std::string_view message);
    static void LogRed(std::string_view message);
    static void LogYellow(std::string_view message);
    static void LogBlue(std::string_view message);
    static void LogGreen(std::string_view message);
    static void LogCyan(std::string_view message);
    // Engine log only.
    static void LogOrange(std::string_view message);
    // The file line is "Content: " + the context's name + " Message : " + message.
    static void Log(std::string_view message, const engine::Object* content);
    static void LogWarning(std::string_view message);
    static void LogWarning(std::string_view message, const engine::Object* content);
    static void LogError(std::string_view message);
    static void LogError(std::string_view message, const engine::Object* content);
    // Engine log only.
    static void LogException(const std::exception& e);
    static void LogException(std::exception_ptr e);
    // Engine log only: the composite format (CompositeFormat.h) with its texts and numbers put in; a bad
    // format raises engine::FormatException.
    static void LogFormat(std::string_view format, const std::vector<FormatArg>& args);

    // Switch off (without the engine-log line) and close and forget the log file state.
    static void ResetForTests();
};
