// The log file "_LOG.log" in the persistent data folder: one "[Kind]text" line per message.
//
// The file is opened (created, emptied, a UTF-8 byte-order mark written) at the first line of the process,
// so each process that logs starts a new file and one that never logs leaves the old file untouched. Each
// line is written with one system call under one lock, so lines from several threads never interleave,
// and is in the operating system's hands when Log returns. Failures are raised as engine::IOException;
// a line after a failed opening tries to open the file again. Callable from any thread.
#pragma once

#include "base/CompositeFormat.h"

#include <string>
#include <string_view>
#include <vector>

// The kind of a file line; its name is what the line shows.
enum class DebugType { Debug = 1, Warning = 2, Error = 3 };

const char* ToString(DebugType type);

class FileDebug {
public:
    // An instance holds nothing; releasing one closes the file (a later line then appends to it).
    FileDebug() = default;
    ~FileDebug();
    FileDebug(const FileDebug&) = delete;
    FileDebug& operator=(const FileDebug&) = delete;

    static void Log(std::string_view msg, DebugType type);
    // Formats with the composite format (CompositeFormat.h), texts and numbers, and writes the result as
    // Log does; a bad format raises engine::FormatException.
    static void LogFormat(std::string_view format, DebugType type, const std::vector<FormatArg>& args);

    // "/" (stored into the prefix the first time).
    static std::string GetFilePrefix();
    // The file's path once it has been opened, "" before.
    static std::string FILEPATH();

    // Closes and forgets the file state: the next line opens (and empties) the file again.
    static void ResetForTests();
};
