#include "launcher/HybridOverlappedPatch.h"

#include "base/ByteStream.h"
#include "base/MD5Helper.h"
#include "base/ParallelBlocks.h"
#include "engine/core/Errors.h"
#include "launcher/HybridDataBSDiffPatcher.h"
#include "launcher/HybridDataCryptor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace ZorvaHybrid::HybridOverlappedPatch {

namespace {

// Anonymous memory of its own for the stored bytes: read straight into, with no zero-filling pass, and on
// huge pages where the system gives them (faulting in a package's worth of small pages costs several
// times the reading). Its pages can be given back a range at a time.
class StoredBytes {
public:
    explicit StoredBytes(size_t size) : size_(size) {
        constexpr size_t kHuge = size_t{2} << 20;
        // Mapped one huge page longer, then trimmed to start on a huge-page boundary.
        mapped_ = size + kHuge;
        void* at = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        auto* raw = static_cast<uint8_t*>(at);
        const auto start = reinterpret_cast<uintptr_t>(raw);
        const size_t head = ((start + kHuge - 1) & ~(kHuge - 1)) - start;
        const size_t page = PageSize();
        const size_t tail = mapped_ - head - ((size + page - 1) & ~(page - 1));
        if (head) ::munmap(raw, head);
        if (tail) ::munmap(raw + mapped_ - tail, tail);
        data_ = raw + head;
        mapped_ -= head + tail;
        ::madvise(data_, mapped_, MADV_HUGEPAGE);
    }
    ~StoredBytes() { ::munmap(data_, mapped_); }
    StoredBytes(const StoredBytes&) = delete;
    StoredBytes& operator=(const StoredBytes&) = delete;

    std::span<uint8_t> Bytes() const { return {data_, size_}; }
    // Gives the whole pages inside [begin, end) back to the system; they read as zeros afterwards.
    void Drop(size_t begin, size_t end) {
        const size_t page = PageSize();
        begin = (begin + page - 1) & ~(page - 1);
        end = end == size_ ? mapped_ : end & ~(page - 1);
        if (end > begin) ::madvise(data_ + begin, end - begin, MADV_DONTNEED);
    }

private:
    static size_t PageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the whole file into `into` when it is exactly that long; false once a stop is asked for.
bool ReadExactly(const std::string& path, std::span<uint8_t> into, const std::stop_token& stop) {
    constexpr size_t kPiece = size_t{8} << 20;
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0) return false;
    size_t done = 0;
    uint8_t probe = 0;
    for (;;) {
        const bool atEnd = done == into.size();
        if (stop.stop_requested()) return false;
        const ssize_t n = atEnd ? ::read(fd, &probe, 1)
                                : ::read(fd, into.data() + done, std::min(into.size() - done, kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (atEnd) return n == 0; // nothing after the data
        if (n == 0) return false;
        done += static_cast<size_t>(n);
    }
}

// The new data as the apply writes it, kept from growing faster than the hash lane gives the stored bytes
// back: together they hold no more than the stored bytes alone, so the pass holds what the steps one after
// the other hold. The hash lane never waits on the apply, and sets kAll once it has ended. A write after a
// stop was asked for raises Stopped, which ends the apply.
class PacedOutput : public MemoryStream {
public:
    static constexpr size_t kAll = SIZE_MAX;
    struct Stopped {};
    PacedOutput(const std::atomic<size_t>& givenBack, std::stop_token stop)
        : givenBack_(givenBack), stop_(std::move(stop)) {}

    void Write(const uint8_t* data, size_t count) override {
        constexpr size_t kSlack = size_t{2} << 20; // one piece of the hash lane
        const size_t after = written_ + count;
        for (size_t given = givenBack_.load(std::memory_order_acquire);
             given != kAll && after > given + kSlack; given = givenBack_.load(std::memory_order_acquire))
            givenBack_.wait(given, std::memory_order_acquire);
        if (stop_.stop_requested()) throw Stopped{};
        MemoryStream::Write(data, count);
        written_ = after;
    }

private:
    const std::atomic<size_t>& givenBack_;
    const std::stop_token stop_;
    size_t written_ = 0;
};

} // namespace

std::optional<std::vector<uint8_t>> Apply(const std::string& storedPath, int64_t storedLength,
                                          const std::string& storedHash, std::span<const uint8_t> patch,
                                          int64_t newLength, std::stop_token stop) {
    if (storedLength <= 0 || newLength <= 0 || patch.empty()) return std::nullopt;
    const auto size = static_cast<size_t>(storedLength);
    // The record's length is taken for memory only when the file has it.
    struct stat st {};
    if (::stat(storedPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != storedLength)
        return std::nullopt;
    std::optional<StoredBytes> storedBuffer;
    try {
        storedBuffer.emplace(size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    StoredBytes& stored = *storedBuffer;
    if (!ReadExactly(storedPath, stored.Bytes(), stop)) return std::nullopt;

    // Lane 0 hashes the stored bytes; lane 1 decrypts them and applies the patch. The stored bytes are
    // given back behind the hash once the decryption has read them; the lane that ends its reading last
    // gives back the rest.
    std::atomic<bool> decrypted{false};
    std::atomic<int> readersDone{0};
    // The stored bytes given back by the hash lane, PacedOutput::kAll at its end.
    std::atomic<size_t> givenBack{0};
    auto doneReading = [&] {
        if (readersDone.fetch_add(1) == 1) stored.Drop(0, size);
    };
    std::string hash;
    std::vector<uint8_t> result;
    auto hashLane = [&] {
        constexpr size_t kPiece = size_t{2} << 20;
        try {
            MD5Helper::Digest digest;
            size_t dropped = 0, at = 0;
            for (; at < size && !stop.stop_requested(); at += kPiece) {
                const size_t end = std::min(size, at + kPiece);
                digest.Update({stored.Bytes().data() + at, end - at});
                if (decrypted.load(std::memory_order_acquire)) {
                    stored.Drop(dropped, end);
                    dropped = end;
                    givenBack.store(end, std::memory_order_release);
                    givenBack.notify_all();
                }
            }
            if (at >= size) hash = digest.Finish(); // none when stopped
        } catch (const engine::CryptographicException&) {
            // No hash, so no result: the steps then run one after the other.
        }
        doneReading();
        givenBack.store(PacedOutput::kAll, std::memory_order_release); // the apply waits on it no more
        givenBack.notify_all();
    };
    auto patchLane = [&] {
        std::optional<std::vector<uint8_t>> plain;
        try {
            if (!stop.stop_requested()) plain = HybridDataCryptor::DecryptAtOnce(stored.Bytes());
        } catch (...) {
            // No plain data, so no result: the steps then run one after the other.
        }
        decrypted.store(true, std::memory_order_release);
        doneReading();
        if (!plain || plain->empty() || stop.stop_requested()) return;
        PacedOutput out(givenBack, stop);
        try {
            result = HybridDataBSDiffPatcher::ApplyAtOnce(*plain, patch, out);
        } catch (const PacedOutput::Stopped&) {
            // Stopped: no result, and the new data written so far goes with `out`.
        }
    };
    try {
        ParallelBlocks(2, 1, [&](size_t begin, size_t end) {
            for (size_t lane = begin; lane < end; ++lane)
                lane == 0 ? hashLane() : patchLane();
        });
    } catch (...) {
        return std::nullopt;
    }
    if (hash != storedHash || result.empty() || result.size() != static_cast<uint64_t>(newLength))
        return std::nullopt;
    return result;
}

} // namespace ZorvaHybrid::HybridOverlappedPatch
