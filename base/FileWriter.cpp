#include "base/FileWriter.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace fileio = engine::fileio;

namespace {

// The temporaries of this process's writers. A temporary is listed before it is made and unlisted once
// renamed or removed, each under the lock, so RemoveAllAndHold never misses one nor removes a name that
// has become a target. Never destroyed: a signal thread may use it while statics go away.
struct Registry {
    std::mutex m;
    std::set<std::string> live;
};

Registry& Temporaries() {
    static Registry* r = new Registry;
    return *r;
}

constexpr size_t kRandomLetters = 6;
constexpr std::string_view kTempEnd = ".tmp";

std::string Reason(int error) {
    return std::strerror(error);
}

// Letters and digits for a temporary's name.
std::string RandomLetters() {
    static std::mutex m;
    static std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::lock_guard lock(m);
    std::string s(kRandomLetters, 'x');
    for (char& c : s)
        c = kDigits[rng() % (sizeof kDigits - 1)];
    return s;
}

// "." + the file's name + "." before the letters, the name cut (at a character's start in UTF-8) so that
// the whole temporary's name stays within NAME_MAX.
std::string TempPrefix(const std::string& name) {
    const size_t room = NAME_MAX - 2 - kRandomLetters - kTempEnd.size();
    size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + ".";
}

// The file that path names once its symbolic links are followed (a relative link from the folder that
// holds it), for a path to a file that may not exist yet: a link to a missing file names that file.
std::string FollowLinks(std::string path, const std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 256, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) return path;
        link.resize(static_cast<size_t>(n));
        path = link.front() == '/' ? link : (fs::path(path).parent_path() / link).string();
    }
    throw engine::IOException("cannot write " + target + ": " + Reason(ELOOP));
}

std::string FolderOf(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? "." : parent.string();
}

} // namespace

FileWriter::FileWriter(std::string target) : target_(std::move(target)) {
    // What the path leads to, asked of the system: the links of /dev/fd (/dev/stdout) name no file.
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) Fail("");
    if (exists && S_ISDIR(st.st_mode)) throw engine::IOException(target_ + " is a directory");
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, FIFO or terminal is the user's: written into, never replaced.
        fd_ = fileio::Open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) Fail("");
        return;
    }
    file_ = FollowLinks(target_, target_);
    folder_ = FolderOf(file_);
    // As open(O_WRONLY) would: the effective ids, and root may write any file.
    if (exists && faccessat(AT_FDCWD, file_.c_str(), W_OK, AT_EACCESS) != 0) Fail("");

    const std::string prefix = (fs::path(folder_) / TempPrefix(fs::path(file_).filename().string())).string();
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::string name = prefix + RandomLetters() + std::string(kTempEnd);
        Registry& r = Temporaries();
        std::lock_guard lock(r.m);
        // An existing file's copy is readable by its owner alone until it has the file's mode.
        fd_ = fileio::Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100))
            Fail("cannot make a file in the folder " + folder_);
        if (fd_ >= 0) {
            temp_ = std::move(name);
            r.live.insert(temp_);
        }
    }
    if (exists) {
        // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
        if (fchown(fd_, st.st_uid, st.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // not the process's to give away: the new file stays the process's
        }
        fchmod(fd_, st.st_mode & 07777);
    }
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) close(fd_);
    if (temp_.empty()) return;
    Registry& r = Temporaries();
    std::lock_guard lock(r.m);
    unlink(temp_.c_str());
    r.live.erase(temp_);
}

void FileWriter::Fail(const std::string& what) const {
    const int error = errno;
    throw engine::IOException("cannot write " + target_ + ": " + (what.empty() ? "" : what + ": ") +
                              Reason(error));
}

void FileWriter::WriteAll(const uint8_t* data, size_t size, const uint64_t* offset) {
    uint64_t at = offset ? *offset : 0;
    while (size > 0) {
        const ssize_t n =
            offset ? fileio::Pwrite(fd_, data, size, static_cast<off_t>(at)) : fileio::Write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("");
        if (n == 0) {
            errno = EIO;
            Fail("");
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
        if (!offset) end_ += static_cast<uint64_t>(n);
    }
    if (offset) end_ = std::max(end_, at);
}

void FileWriter::Write(std::span<const uint8_t> bytes) {
    WriteAll(bytes.data(), bytes.size(), nullptr);
}

void FileWriter::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    WriteAll(bytes.data(), bytes.size(), &offset);
}

void FileWriter::Reserve(uint64_t bytes) {
    // Only an optimisation: a file system that cannot allocate ahead still takes the writes.
    if (!temp_.empty() && bytes > end_ && fileio::Fallocate(fd_, 0, 0, static_cast<off_t>(bytes)) == 0)
        reserved_ = true;
}

void FileWriter::Sync() {
    if (synced_ || temp_.empty()) return;
    if (reserved_ && ftruncate(fd_, static_cast<off_t>(end_)) != 0) Fail("");
    if (fileio::Fsync(fd_) != 0) Fail("");
    synced_ = true;
}

void FileWriter::Commit() {
    if (committed_) return;
    Sync();
    if (close(std::exchange(fd_, -1)) != 0) Fail("");
    if (temp_.empty()) {
        committed_ = true;
        return;
    }
    {
        Registry& r = Temporaries();
        std::lock_guard lock(r.m);
        if (fileio::Rename(temp_.c_str(), file_.c_str()) != 0) Fail("");
        r.live.erase(temp_);
        temp_.clear();
        committed_ = true;
    }
    // The rename is durable once the folder is. The file is in place by now, so a folder that cannot be
    // opened or synced is logged, not raised: a caller that put several files in place in turn must not
    // take one that is there for one that failed.
    const int folder = fileio::Open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    const int synced = fileio::Fsync(folder);
    const int error = errno;
    close(folder);
    if (synced != 0 && error != EINVAL) // EINVAL: a file system that has no such sync
        engine::Debug::LogWarning("cannot sync the folder " + folder_ + " after writing " + target_ + ": " +
                                  Reason(error));
}

void FileWriter::RemoveStaleTemporaries(const std::string& target) {
    const std::string file = FollowLinks(target, target);
    const std::string prefix = TempPrefix(fs::path(file).filename().string());
    const auto isTemporary = [&prefix](const std::string& name) {
        if (name.size() != prefix.size() + kRandomLetters + kTempEnd.size() || !name.starts_with(prefix) ||
            !name.ends_with(kTempEnd))
            return false;
        return std::all_of(name.begin() + static_cast<long>(prefix.size()),
                           name.end() - static_cast<long>(kTempEnd.size()),
                           [](unsigned char c) { return std::isalnum(c) != 0; });
    };
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::directory_iterator it(FolderOf(file), ec), end; !ec && it != end; it.increment(ec))
        if (isTemporary(it->path().filename().string())) found.push_back(it->path().string());
    Registry& r = Temporaries();
    std::lock_guard lock(r.m);
    for (const std::string& path : found)
        if (!r.live.count(path)) unlink(path.c_str());
}

void FileWriter::RemoveAllAndHold() {
    Registry& r = Temporaries();
    r.m.lock(); // held until the process ends
    for (const std::string& path : r.live)
        unlink(path.c_str());
}
