#include "launcher/HybridDataWriter.h"

#include "base/FileWriter.h"
#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "launcher/ClaimableTask.h"
#include "launcher/SimpleLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ZorvaHybrid {

namespace fs = std::filesystem;

namespace {

// Whether the file holds exactly `bytes`; a read that fails raises.
bool FileEquals(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = engine::fileio::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw engine::IOException("cannot read back " + path + ": " + std::strerror(errno));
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
    if (err != 0) throw engine::IOException("cannot read back " + path + ": " + std::strerror(err));
    return same && offset == bytes.size();
}

// Removes the temporaries "<name>@write@<digits>" beside `target` that writes of earlier versions, killed
// with their process, left behind: nothing writes that form any more, and each may be package-sized.
void RemoveEarlierTemporaries(const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + "@write@";
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                        [](unsigned char c) { return std::isdigit(c); }))
            stale.push_back(it->path());
    }
    for (const auto& p : stale)
        fs::remove(p, ec);
}

// What a write task did with the set.
struct Replacement {
    bool replaced = false;  // every file is in place
    bool final = false;     // a file cannot be replaced: no further attempt
    std::string cause;      // why the attempt failed, when it did
    std::string failedPath; // the file that failed
};

// Writes, flushes and verifies a temporary for every file, the largest first (on a full disk it is the one
// that does not fit, and the others are then not written for nothing), then puts them in place in the
// order given. The writers that are not committed when this ends remove their temporaries.
Replacement WriteSet(const std::vector<HybridDataWriter::File>& files) {
    Replacement out;
    std::vector<size_t> bySize(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](size_t a, size_t b) { return (*files[a].data)->size() > (*files[b].data)->size(); });
    std::vector<std::unique_ptr<FileWriter>> writers(files.size());
    size_t at = 0; // the file at work
    bool committing = false;
    try {
        for (const size_t i : bySize) {
            at = i;
            const std::vector<uint8_t>& bytes = **files[i].data;
            FileWriter::RemoveStaleTemporaries(files[i].path);
            RemoveEarlierTemporaries(files[i].path);
            writers[i] = std::make_unique<FileWriter>(files[i].path);
            writers[i]->Reserve(bytes.size());
            writers[i]->Write(bytes);
            writers[i]->Sync();
            const std::string& written =
                writers[i]->TempPath().empty() ? files[i].path : writers[i]->TempPath();
            if (!FileEquals(written, bytes))
                throw engine::IOException(files[i].path + " does not read back as written");
        }
        committing = true;
        for (at = 0; at < files.size(); ++at)
            writers[at]->Commit();
        out.replaced = true;
    } catch (const std::exception& e) {
        const std::string& path = files[at].path;
        std::error_code ec;
        out.cause = e.what();
        out.failedPath = path;
        // A folder in the file's place, or a file that is there and cannot be replaced.
        out.final = fs::is_directory(path, ec) || (committing && fs::exists(path, ec));
    }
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
    for (const auto& f : files_) {
        const fs::path target(f.path);
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    }
    // The task writes, verifies and renames; replacing a package-sized file frees the old one's pages,
    // which is no work for a frame. The bytes are all here, so Deadline bounds only the wait for a free
    // I/O thread: a write under way then finishes (its time is bounded by the bytes) and its outcome
    // counts; one that no I/O thread has begun (the lane is held by other work) is taken back and run on a
    // thread of its own.
    auto task = ClaimableTask<Replacement>::Run([files = files_] { return WriteSet(files); }, /*io=*/true);
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    if (!task.IsCompleted() && task.TakeBack()) {
        try {
            task = ClaimableTask<Replacement>::RunOnOwnThread([files = files_] { return WriteSet(files); });
        } catch (const std::system_error& e) {
            cause_ = std::string("cannot start the write: ") + e.what();
            failedPath_ = LocalPath();
            SimpleLog::LogWarning(LogTag() + ": save failed: " + cause_);
            co_return;
        }
    }
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });

    if (auto out = task.TakeResult()) {
        if (out->replaced) {
            Succeed();
        } else if (!out->cause.empty()) {
            cause_ = out->cause;
            failedPath_ = out->failedPath;
            SimpleLog::LogWarning(LogTag() + ": save failed: " + cause_);
            if (out->final)
                Fail("Save to " + out->failedPath + " failed could not remove existing: " + cause_);
        }
    }
}

} // namespace ZorvaHybrid
