#include "engine/io/PlayerPrefs.h"

#include "engine/core/Debug.h"
#include "engine/io/Application.h"
#include "engine/io/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace engine {
namespace {

struct State {
    std::mutex mutex;
    bool loaded = false;
    std::string path; // the file the values were read from
    bool saveFailed = false;
    std::optional<std::string> readError; // why the file could not be read, while it cannot
    nlohmann::json values = nlohmann::json::object();
};

State& S() {
    static State s;
    return s;
}

// The file's values: an empty object for a file that is missing or not a JSON object; none when the file is
// there but its read fails (an I/O error; `error` gets the reason).
std::optional<nlohmann::json> ReadValues(const std::string& path, std::string& error) {
    std::vector<uint8_t> text;
    const auto r = fileio::ReadAll(path.c_str(), text);
    if (r.openError != 0) return nlohmann::json::object();
    if (r.readError != 0) {
        error = std::strerror(r.readError);
        return std::nullopt;
    }
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object()) return doc;
    Debug::LogWarning("PlayerPrefs: ignoring the unreadable preference file " + path);
    return nlohmann::json::object();
}

// Reads the file of the current persistent data folder unless it is what is held; the caller holds the lock.
// A file that is missing or not a JSON object counts as empty. A file whose read fails is read again at the
// next use, its values then taken under those set meanwhile, and no Save replaces it until it has been read.
nlohmann::json& Values() {
    State& s = S();
    std::string path = PlayerPrefs::FilePath();
    if (s.loaded && s.path == path && !s.readError) return s.values;
    if (!s.loaded || s.path != path) {
        s.loaded = true;
        s.path = path;
        s.values = nlohmann::json::object();
    }
    std::string error;
    auto read = ReadValues(path, error);
    if (!read) {
        if (!s.readError) Debug::LogWarning("PlayerPrefs: cannot read " + path + ": " + error);
        s.readError = "cannot read " + path + ": " + error;
        return s.values;
    }
    read->update(s.values);
    s.values = std::move(*read);
    s.readError.reset();
    return s.values;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = fileio::Write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `data` to `path` through a temporary that is flushed to disk before it replaces the file, so the
// file on disk is always either the old or the new one, whole.
bool ReplaceFile(const std::string& path, const std::string& data, std::string& error) {
    const std::string tmp = path + ".tmp";
    int fd = fileio::Open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, data) && fileio::Fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && fileio::Rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = fileio::Open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

std::string PlayerPrefs::FilePath() {
    return Application::persistentDataPath() + "/PlayerPrefs.json";
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    std::lock_guard lock(S().mutex);
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : defaultValue;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    std::lock_guard lock(S().mutex);
    Values()[key] = value;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    std::lock_guard lock(S().mutex);
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_number_integer() ? it->get<int>() : defaultValue;
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
    std::lock_guard lock(S().mutex);
    Values()[key] = value;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    std::lock_guard lock(S().mutex);
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_number_float() ? it->get<float>() : defaultValue;
}

void PlayerPrefs::SetFloat(const std::string& key, float value) {
    std::lock_guard lock(S().mutex);
    // Kept as a JSON float (never an integer) so that it reads back as a float.
    Values()[key] = static_cast<double>(value);
}

bool PlayerPrefs::HasKey(const std::string& key) {
    std::lock_guard lock(S().mutex);
    return Values().contains(key);
}

void PlayerPrefs::DeleteKey(const std::string& key) {
    std::lock_guard lock(S().mutex);
    Values().erase(key);
}

void PlayerPrefs::DeleteAll() {
    std::lock_guard lock(S().mutex);
    Values() = nlohmann::json::object();
}

void PlayerPrefs::Save() {
    std::lock_guard lock(S().mutex);
    auto& v = Values();
    std::string error;
    std::error_code ec;
    fs::create_directories(fs::path(S().path).parent_path(), ec);
    if (S().readError) {
        error = *S().readError; // its values would be lost
        S().saveFailed = true;
    } else {
        S().saveFailed =
            !ReplaceFile(S().path, v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), error);
    }
    if (S().saveFailed) Debug::LogError("PlayerPrefs: cannot save " + S().path + ": " + error);
}

bool PlayerPrefs::SaveFailed() {
    std::lock_guard lock(S().mutex);
    return S().saveFailed;
}

void PlayerPrefs::ResetForTests() {
    std::lock_guard lock(S().mutex);
    S().loaded = false;
    S().saveFailed = false;
    S().readError.reset();
    S().path.clear();
    S().values = nlohmann::json::object();
}

} // namespace engine
