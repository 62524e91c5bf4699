/*
 * Passes a message to the engine log and, for most calls, on to FileDebug, after reading the
 * shared switch so that a silent logger builds no text. The coloured calls that also reach the
 * file funnel through one helper, and the calls with a content object give the engine the object
 * itself but the file a text naming it. SetDebug skips the switch check, as its line has to appear
 * when logging goes off as well.
 */
#include "base/Logger.h"

#include "base/CompositeFormat.h"
#include "base/FileDebug.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"

namespace {

std::string Colored(const char* color, std::string_view message) {
    std::string s = "<color=";
    s += color;
    s += '>';
    s += message;
    s += "</color>";
    return s;
}

// A null content is written as "null", so message "x" gives "Content: null Message : x".
std::string WithContent(std::string_view message, const engine::Object* content) {
    std::string s = "Content: ";
    s += content ? content->Name() : std::string("null");
    s += " Message : ";
    s += message;
    return s;
}

// The colour tags go to the engine log alone; the file gets the bare message.
void ColorLine(const char* color, std::string_view message) {
    if (!Logger::Available()) return;
    engine::Debug::Log(Colored(color, message));
    FileDebug::Log(message, DebugType::Debug);
}

} // namespace

void Logger::SetDebug(bool debug) {
    // The exchange returns the old value in one atomic step, so when two threads set the same new
    // value just one sees a change and writes the line.
    if (DEBUG.exchange(debug, std::memory_order_acq_rel) == debug) return;
    engine::Debug::Log(Colored("yellow", std::string("Game Open LOG ") + (debug ? "True" : "False")));
}

void Logger::Log(std::string_view message) {
    if (!Available()) return;
    engine::Debug::Log(message);
    FileDebug::Log(message, DebugType::Debug);
}

void Logger::LogRed(std::string_view message) { ColorLine("red", message); }
void Logger::LogYellow(std::string_view message) { ColorLine("yellow", message); }
void Logger::LogBlue(std::string_view message) { ColorLine("blue", message); }
void Logger::LogGreen(std::string_view message) { ColorLine("green", message); }
void Logger::LogCyan(std::string_view message) { ColorLine("cyan", message); }

void Logger::LogOrange(std::string_view message) {
    if (!Available()) return;
    engine::Debug::Log(Colored("#FF7F00", message));
}

void Logger::Log(std::string_view message, const engine::Object* content) {
    if (!Available()) return;
    engine::Debug::Log(message, content);
    FileDebug::Log(WithContent(message, content), DebugType::Debug);
}

void Logger::LogWarning(std::string_view message) {
    if (!Available()) return;
    engine::Debug::LogWarning(message);
    FileDebug::Log(message, DebugType::Warning);
}

void Logger::LogWarning(std::string_view message, const engine::Object* content) {
    if (!Available()) return;
    engine::Debug::LogWarning(message, content);
    FileDebug::Log(WithContent(message, content), DebugType::Warning);
}

void Logger::LogError(std::string_view message) {
    if (!Available()) return;
    engine::Debug::LogError(message);
    FileDebug::Log(message, DebugType::Error);
}

void Logger::LogError(std::string_view message, const engine::Object* content) {
    if (!Available()) return;
    engine::Debug::LogError(message, content);
    FileDebug::Log(WithContent(message, content), DebugType::Error);
}

void Logger::LogException(const std::exception& e) {
    if (!Available()) return;
    engine::Debug::LogException(e);
}

void Logger::LogException(std::exception_ptr e) {
    if (!Available()) return;
    engine::Debug::LogException(e);
}

// The format is expanded after the switch check, so a bad format raises nothing while logging is
// off.
void Logger::LogFormat(std::string_view format, const std::vector<FormatArg>& args) {
    if (!Available()) return;
    engine::Debug::Log(CompositeFormat(format, args));
}

void Logger::ResetForTests() {
    DEBUG.store(false);
    FileDebug::ResetForTests();
}
