#include "launcher/HybridDataWriter.h"

#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "engine/tasks/Task.h"
#include "launcher/SimpleLog.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <unistd.h>

namespace ZorvaHybrid {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Throw(const std::string& what, const std::string& path, int err) {
    throw engine::IOException("Could not " + what + " '" + path + "': " + std::strerror(err));
}

void WriteAndSync(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = engine::fileio::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Throw("create", path, errno);
    // Written in pieces, each handed to the disk at once, so that the flush below finds most of the file
    // already on its way instead of starting the whole write then.
    constexpr size_t kPiece = size_t{8} << 20;
    size_t done = 0;
    while (done < bytes.size()) {
        if (done > 0 && done % kPiece == 0)
            ::sync_file_range(fd, static_cast<off_t>(done - kPiece), kPiece, SYNC_FILE_RANGE_WRITE);
        const ssize_t n = engine::fileio::Write(fd, bytes.data() + done,
                                                std::min(bytes.size() - done, kPiece - done % kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            Throw("write", path, err);
        }
        done += static_cast<size_t>(n);
    }
    const int synced = engine::fileio::Fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) Throw("flush", path, synced != 0 ? synced : closed);
}

// Whether the file holds exactly `bytes`; a read that fails raises.
bool FileEquals(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = engine::fileio::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Throw("read back", path, errno);
    std::vector<uint8_t> chunk(1 << 16);
    size_t offset = 0;
    bool same = true;
    int err = 0;
    for (;;) {
        const ssize_t n = engine::fileio::Read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        const auto got = static_cast<size_t>(n);
        if (offset + got > bytes.size() || std::memcmp(chunk.data(), bytes.data() + offset, got) != 0) {
            same = false;
            break;
        }
        offset += got;
    }
    ::close(fd);
    if (err != 0) Throw("read back", path, err);
    return same && offset == bytes.size();
}

std::atomic<uint64_t> tempCounter{0};

// What a write task did with the set.
struct Replacement {
    bool replaced = false;  // every file is in place
    bool final = false;     // a file cannot be replaced: no further attempt
    std::string cause;      // why the attempt failed, when it did
    std::string failedPath; // the file that failed
};
// The temporaries of this process's writes that may still be written: a stale one is any other.
std::mutex liveMutex;
std::set<std::string>& LiveTemporaries() {
    static std::set<std::string> live;
    return live;
}

constexpr std::string_view kTempMark = "@write@";

// Removes the temporaries of this writer's form beside `target` ("<name>@write@<digits>") that no write
// of this process still owns: those of a write killed with the process, which nothing else removes.
void RemoveStaleTemporaries(const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + std::string(kTempMark);
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            continue;
        stale.push_back(it->path());
    }
    std::lock_guard lock(liveMutex);
    for (const auto& p : stale)
        if (!LiveTemporaries().count(p.string())) fs::remove(p, ec);
}

// Marks a temporary as owned by a write of this process while it lives.
struct LiveTemporary {
    explicit LiveTemporary(std::string p) : path(std::move(p)) {
        std::lock_guard lock(liveMutex);
        LiveTemporaries().insert(path);
    }
    ~LiveTemporary() {
        std::lock_guard lock(liveMutex);
        LiveTemporaries().erase(path);
    }
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;
    std::string path;
};

} // namespace

namespace {

// Writes and verifies every temporary, then renames them over their files in order; each temporary that
// is not in place when this ends is removed.
Replacement WriteSet(const std::vector<HybridDataWriter::File>& files, const std::vector<std::string>& temps,
                     std::atomic<bool>& abandoned) {
    Replacement out;
    std::error_code ec;
    size_t placed = 0;
    auto removeRest = [&] {
        for (size_t i = placed; i < temps.size(); ++i)
            fs::remove(temps[i], ec);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        RemoveStaleTemporaries(files[i].path);
        try {
            const std::vector<uint8_t>& bytes = **files[i].data;
            WriteAndSync(temps[i], bytes);
            if (!FileEquals(temps[i], bytes)) {
                out.cause = "The file '" + temps[i] + "' does not read back as written";
                out.failedPath = files[i].path;
            }
        } catch (const std::exception& e) {
            out.cause = e.what();
            out.failedPath = files[i].path;
        }
        if (!out.cause.empty()) {
            removeRest();
            return out;
        }
    }
    if (abandoned.exchange(true)) {
        removeRest();
        return out;
    }
    // A folder in a file's place would stop its rename after the files before it had moved: refused
    // before anything moves.
    for (const auto& f : files)
        if (fs::is_directory(f.path, ec)) {
            out.cause = "Could not replace '" + f.path + "': " + std::strerror(EISDIR);
            out.failedPath = f.path;
            out.final = true;
            removeRest();
            return out;
        }
    for (; placed < files.size(); ++placed) {
        const std::string& target = files[placed].path;
        const bool existed = fs::exists(target, ec);
        if (engine::fileio::Rename(temps[placed].c_str(), target.c_str()) != 0) {
            out.cause = "Could not replace '" + target + "': " + std::strerror(errno);
            out.failedPath = target;
            out.final = existed;
            removeRest();
            return out;
        }
    }
    out.replaced = true;
    return out;
}

} // namespace

HybridDataWriter::HybridDataWriter(std::string localPath, std::optional<std::vector<uint8_t>> data,
                                   int32_t retryCount, float timeout, bool checkInput)
    : HybridDataWriter(std::move(localPath),
                       std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(data)),
                       retryCount, timeout, checkInput) {}

HybridDataWriter::HybridDataWriter(std::string localPath, SharedBytes data, int32_t retryCount, float timeout,
                                   bool checkInput)
    : HybridDataWriter(std::vector<File>{{std::move(localPath), std::move(data)}}, retryCount, timeout,
                       checkInput) {}

HybridDataWriter::HybridDataWriter(std::vector<File> files, int32_t retryCount, float timeout,
                                   bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput), files_(std::move(files)) {
    if (files_.empty()) files_.push_back({});
    for (auto& f : files_)
        if (!f.data) f.data = std::make_shared<const std::optional<std::vector<uint8_t>>>();
}

const std::optional<std::string>& HybridDataWriter::DataMD5() const {
    if (!dataMD5Known_) {
        if (Data()) dataMD5_ = MD5Helper::Bytes2MD5(*Data());
        dataMD5Known_ = true;
    }
    return dataMD5_;
}

void HybridDataWriter::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    for (const auto& f : files_) {
        CheckFail(f.path.empty(), "Save to " + f.path + " failed localPath is null or empty");
        CheckFail(!*f.data || (*f.data)->empty(), "Save to " + f.path + " failed data is null or empty");
    }
    // The MD5 of present data can always be worked out, so its test ("data md5 is invalid") never fails
    // here, and hashing the package in this frame is skipped.
}

engine::Routine HybridDataWriter::OperationAction() {
    // Without data there is no MD5 to verify against: the attempt has no outcome.
    for (const auto& f : files_)
        if (!*f.data) co_return;
    std::error_code ec;
    std::vector<std::string> temps;
    std::vector<std::shared_ptr<LiveTemporary>> live;
    for (const auto& f : files_) {
        const fs::path target(f.path);
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
        temps.push_back(f.path + std::string(kTempMark) + std::to_string(++tempCounter));
        live.push_back(std::make_shared<LiveTemporary>(temps.back()));
    }
    // The task writes, verifies and renames; replacing a package-sized file frees the old one's pages,
    // which is no work for a frame. An attempt that gives up at Deadline marks the write abandoned, and
    // the task then removes its temporaries instead of renaming them.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto task = engine::Task<Replacement>::Run(
        [files = files_, temps, abandoned, live] { return WriteSet(files, temps, *abandoned); },
        /*io=*/true);
    co_await engine::WaitUntil([this, &task] { return task.IsCompleted() || Now() > Deadline(); });

    if (!task.IsCompleted()) {
        abandoned->store(true);
    } else if (task.IsCompletedSuccessfully()) {
        const Replacement& out = *task.Result();
        if (out.replaced) {
            Succeed();
        } else if (!out.cause.empty()) {
            cause_ = out.cause;
            failedPath_ = out.failedPath;
            SimpleLog::LogWarning(LogTag() + ": save failed: " + cause_);
            if (out.final) Fail("Save to " + out.failedPath + " failed could not remove existing: " + cause_);
        }
    }
    SafeDispose(task);
}

} // namespace ZorvaHybrid
