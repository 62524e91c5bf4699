#include "launcher/HybridDataWriter.h"

#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "engine/tasks/Task.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <set>
#include <string_view>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ZorvaHybrid {

namespace fs = std::filesystem;

namespace {

void WriteAndSync(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw engine::IOException("Could not create '" + path + "': " + std::strerror(errno));
    // Written in pieces, each handed to the disk at once, so that the flush below finds most of the file
    // already on its way instead of starting the whole write then.
    constexpr size_t kPiece = size_t{8} << 20;
    size_t done = 0;
    while (done < bytes.size()) {
        if (done > 0 && done % kPiece == 0)
            ::sync_file_range(fd, static_cast<off_t>(done - kPiece), kPiece, SYNC_FILE_RANGE_WRITE);
        const ssize_t n =
            ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kPiece - done % kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            throw engine::IOException("Could not write '" + path + "': " + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0)
        throw engine::IOException("Could not flush '" + path + "': " + std::strerror(synced != 0 ? synced : closed));
}

// Whether the file holds exactly `bytes`.
bool FileEquals(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> chunk(1 << 16);
    size_t offset = 0;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0) break;
        if (offset + n > bytes.size() || std::memcmp(chunk.data(), bytes.data() + offset, n) != 0) return false;
        offset += n;
    }
    return in.eof() && offset == bytes.size();
}

std::atomic<uint64_t> tempCounter{0};

// What a write task did with its verified temporary.
struct Replacement {
    bool replaced = false; // renamed over the file
    bool existed = false;  // a file was in the way
    std::string error;     // the rename's failure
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

HybridDataWriter::HybridDataWriter(std::string localPath, std::optional<std::vector<uint8_t>> data,
                                   int32_t retryCount, float timeout, bool checkInput)
    : HybridDataWriter(std::move(localPath),
                       std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(data)), retryCount,
                       timeout, checkInput) {}

HybridDataWriter::HybridDataWriter(std::string localPath, SharedBytes data, int32_t retryCount, float timeout,
                                   bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      localPath_(std::move(localPath)),
      data_(data ? std::move(data) : std::make_shared<const std::optional<std::vector<uint8_t>>>()) {}

const std::optional<std::string>& HybridDataWriter::DataMD5() const {
    if (!dataMD5Known_) {
        if (*data_) dataMD5_ = MD5Helper::Bytes2MD5(**data_);
        dataMD5Known_ = true;
    }
    return dataMD5_;
}

void HybridDataWriter::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(localPath_.empty(), "Save to " + localPath_ + " failed localPath is null or empty");
    CheckFail(!*data_ || (*data_)->empty(), "Save to " + localPath_ + " failed data is null or empty");
    // The MD5 of present data can always be worked out, so its test ("data md5 is invalid") never fails
    // here, and hashing the package in this frame is skipped.
}

engine::Routine HybridDataWriter::OperationAction() {
    // Without data there is no MD5 to verify against: the attempt has no outcome.
    if (!*data_) co_return;
    std::error_code ec;
    const fs::path target(localPath_);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

    const std::string temp = localPath_ + std::string(kTempMark) + std::to_string(++tempCounter);
    // The task writes, verifies and renames; replacing a package-sized file frees the old one's pages,
    // which is no work for a frame. An attempt that gives up at Deadline marks the write abandoned, and
    // the task then removes its temporary instead of renaming it.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto live = std::make_shared<LiveTemporary>(temp);
    auto task = engine::Task<Replacement>::Run(
        [data = data_, temp, abandoned, live, target] {
            const std::vector<uint8_t>& bytes = **data;
            std::error_code ec;
            bool written = false;
            RemoveStaleTemporaries(target);
            try {
                WriteAndSync(temp, bytes);
                written = FileEquals(temp, bytes);
            } catch (...) {
                fs::remove(temp, ec);
                throw;
            }
            Replacement out;
            if (abandoned->exchange(true) || !written) {
                fs::remove(temp, ec);
                return out;
            }
            out.existed = fs::exists(target, ec);
            fs::rename(temp, target, ec);
            if (!ec) {
                out.replaced = true;
            } else {
                out.error = ec.message();
                fs::remove(temp, ec);
            }
            return out;
        },
        /*io=*/true);
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });

    if (!task.IsCompleted()) {
        abandoned->store(true);
    } else if (task.IsCompletedSuccessfully()) {
        const Replacement& out = *task.Result();
        if (out.replaced)
            Succeed();
        else if (!out.error.empty() && out.existed)
            Fail("Save to " + localPath_ + " failed could not remove existing: " + out.error);
    }
    SafeDispose(task);
}

} // namespace ZorvaHybrid
