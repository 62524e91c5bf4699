// The engine log (console): lines of a kind, optionally tied to an engine object; callable from any thread.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class LogType { Log, Warning, Error, Exception };

struct LogEntry {
    LogType type;
    std::string text;
    std::string context; // name of the context object, empty when none
};

class Debug {
public:
    static void Log(std::string_view message);
    static void Log(std::string_view message, const Object* context);
    static void LogWarning(std::string_view message);
    static void LogWarning(std::string_view message, const Object* context);
    static void LogError(std::string_view message);
    static void LogError(std::string_view message, const Object* context);
    static void LogException(const std::exception& e);
    static void LogException(std::exception_ptr e);
    static void Write(LogType type, std::string_view message, const Object* context = nullptr);

    // Lines go to stderr unless switched off (the player draws its own screen).
    static void SetConsoleOutput(bool on);
};

// Collects every engine-log line written while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    bool Contains(std::string_view text) const;
    // Lines whose text contains `text`.
    size_t Count(std::string_view text) const;
    void Clear();

private:
    friend class Debug;
    void Add(const LogEntry& e);
    struct Impl;
    Impl* impl_;
};

} // namespace engine
