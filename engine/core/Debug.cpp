/*
 * Sends each log entry to stderr, unless console output is off, and to every live LogCapture.
 * Captures add themselves to a shared list when constructed and leave it when destroyed. One mutex
 * guards that list and keeps entries in the same order everywhere; each capture has a second mutex
 * for its own entries, taken after the first when writing and alone when reading.
 */
#include "engine/core/Debug.h"

#include "engine/core/Errors.h"
#include "engine/core/Object.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> c;
    return c;
}
std::atomic<bool> g_console{true};

const char* Prefix(LogType t) {
    switch (t) {
    case LogType::Log: return "";
    case LogType::Warning: return "Warning: ";
    case LogType::Error: return "Error: ";
    case LogType::Exception: return "Exception: ";
    }
    return "";
}
} // namespace

struct LogCapture::Impl {
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

void Debug::Write(LogType type, std::string_view message, const Object* context) {
    // Built before locking, so the virtual Name() does not run under the log mutex. Without a
    // context the name stays empty.
    LogEntry e{type, std::string(message), context ? context->Name() : std::string()};
    std::lock_guard lock(LogMutex());
    if (g_console.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "%s%s\n", Prefix(type), e.text.c_str());
    }
    for (auto* c : Captures()) c->Add(e);
}

void Debug::Log(std::string_view m) { Write(LogType::Log, m); }
void Debug::Log(std::string_view m, const Object* c) { Write(LogType::Log, m, c); }
void Debug::LogWarning(std::string_view m) { Write(LogType::Warning, m); }
void Debug::LogWarning(std::string_view m, const Object* c) { Write(LogType::Warning, m, c); }
void Debug::LogError(std::string_view m) { Write(LogType::Error, m); }
void Debug::LogError(std::string_view m, const Object* c) { Write(LogType::Error, m, c); }

void Debug::LogException(const std::exception& e) {
    // Engine exceptions are labelled with their Kind(), others with a fixed text:
    // std::runtime_error("disk") prints as "Exception: std::exception: disk".
    const auto* pe = dynamic_cast<const Exception*>(&e);
    std::string text = pe ? std::string(pe->Kind()) + ": " + e.what() : std::string("std::exception: ") + e.what();
    Write(LogType::Exception, text);
}

void Debug::LogException(std::exception_ptr e) {
    try {
        // Rethrowing is the way to reach the object behind the pointer; a null pointer logs
        // nothing.
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        LogException(ex);
    } catch (...) {
        Write(LogType::Exception, "unknown exception");
    }
}

void Debug::SetConsoleOutput(bool on) { g_console.store(on); }

LogCapture::LogCapture() : impl_(new Impl) {
    std::lock_guard lock(LogMutex());
    Captures().push_back(this);
}

LogCapture::~LogCapture() {
    {
        // Waits for a Write in progress, so none can still reach this capture when impl_ is
        // deleted below.
        std::lock_guard lock(LogMutex());
        auto& c = Captures();
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    delete impl_;
}

void LogCapture::Add(const LogEntry& e) {
    std::lock_guard lock(impl_->mutex);
    impl_->entries.push_back(e);
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->entries;
}

size_t LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(impl_->mutex);
    // Counts entries, not occurrences: "a" in the single entry "banana" gives 1. An empty text
    // matches every entry.
    return static_cast<size_t>(std::count_if(impl_->entries.begin(), impl_->entries.end(), [&](const LogEntry& e) {
        return e.text.find(text) != std::string::npos;
    }));
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

void LogCapture::Clear() {
    std::lock_guard lock(impl_->mutex);
    impl_->entries.clear();
}

} // namespace engine
