#include "base/FileDebug.h"

#include "base/CompositeFormat.h"
#include "engine/core/Errors.h"
#include "engine/io/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    int fd = -1;
    bool made = false;     // the file of this process was opened (and emptied) once
    std::string prefix;    // _filePrefix
    std::string path;      // FILEPATH
};

State& S() {
    static State s;
    return s;
}

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw engine::IOException("Cannot write the log file " + path + ": " + std::strerror(errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

std::string PrefixLocked(State& s) {
    if (s.prefix.empty()) s.prefix.assign(1, '/');
    return s.prefix;
}

// Opens the file; the first opening of the process empties it and writes the byte-order mark, a reopening
// after an instance closed it appends. The caller holds the lock.
void OpenLocked(State& s) {
    s.path = engine::Application::persistentDataPath() + PrefixLocked(s) + "_LOG.log";
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (s.made ? O_APPEND : O_TRUNC);
    int fd = ::open(s.path.c_str(), flags, 0644);
    if (fd < 0) throw engine::IOException("Cannot open the log file " + s.path + ": " + std::strerror(errno));
    if (!s.made) {
        static const char bom[] = "\xEF\xBB\xBF";
        try {
            WriteAll(fd, bom, 3, s.path);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    s.fd = fd;
    s.made = true;
}

void CloseLocked(State& s) {
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

} // namespace

const char* ToString(DebugType type) {
    switch (type) {
    case DebugType::Debug: return "Debug";
    case DebugType::Warning: return "Warning";
    case DebugType::Error: return "Error";
    }
    return "Debug";
}

FileDebug::~FileDebug() {
    std::lock_guard lock(S().mutex);
    CloseLocked(S());
}

void FileDebug::Log(std::string_view msg, DebugType type) {
    std::string line;
    line.reserve(msg.size() + 12);
    line += '[';
    line += ToString(type);
    line += ']';
    line += msg;
    line += '\n';
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.fd < 0) OpenLocked(s);
    // One write per line: the line reaches the file whole and is in the system's hands on return.
    WriteAll(s.fd, line.data(), line.size(), s.path);
}

void FileDebug::LogFormat(std::string_view format, DebugType type, const std::vector<FormatArg>& args) {
    Log(CompositeFormat(format, args), type);
}

std::string FileDebug::GetFilePrefix() {
    std::lock_guard lock(S().mutex);
    return PrefixLocked(S());
}

std::string FileDebug::FILEPATH() {
    std::lock_guard lock(S().mutex);
    return S().path;
}

void FileDebug::ResetForTests() {
    std::lock_guard lock(S().mutex);
    CloseLocked(S());
    S().made = false;
    S().path.clear();
    S().prefix.clear();
}
