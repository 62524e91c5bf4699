/*
 * Computes MD5 texts for files, strings and byte spans, all through one OpenSSL-backed Digest:
 * construct, Update per piece, Finish once. A regular file of 4 MiB or more goes through
 * ReadAhead, whose thread fills a ring of slots that the calling thread digests in order. Smaller
 * files, other kinds of file, and runs where no thread can be started use a plain read loop.
 * Failures surface as engine exceptions, and the descriptor is closed by its owner on the way out.
 */
#include "base/MD5Helper.h"

#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <openssl/evp.h>

namespace {

// Reads small enough that the buffer stays in the core's cache between the copy and the digest: 1 MiB
// reads went to memory twice and took a third longer over a large file than 64 KiB ones.
constexpr size_t kReadBuffer = 64 << 10;

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A file of several MiB is read ahead on a thread of its own while the caller digests: the copy out of
// the page cache is about a tenth of the digest's time. The reader fills a ring of slots.
constexpr off_t kReadAheadFrom = 4 << 20;
// The ring takes 8 * 256 KiB = 2 MiB, however large the file is.
constexpr size_t kSlots = 8;
constexpr size_t kSlotBytes = 256 << 10;

// filled_ and consumed_ count pieces since the start and never wrap to slot numbers; a slot is the
// count modulo kSlots. The mutex guards the counters and flags, not the slot bytes: a slot belongs
// to the reader until filled_ passes it, then to the digesting side until consumed_ does.
class ReadAhead {
public:
    explicit ReadAhead(int fd) : fd_(fd), slots_(kSlots * kSlotBytes), sizes_(kSlots) {
        // Started in the body, once the buffers, mutex and counters that Run uses have been built.
        thread_ = std::thread([this] { Run(); });
    }
    // Also runs when digest throws out of Each. A reader waiting for a free slot wakes and leaves;
    // one inside a read finishes it first, so the join can last that long.
    ~ReadAhead() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Passes each piece read to digest in order; the errno of a failed read, or 0.
    template <class Digest> int Each(Digest digest) {
        for (size_t taken = 0;; ++taken) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return filled_ > taken || done_; });
                // Pieces already filled are handed over before the end or an error is reported,
                // since done_ alone does not stop the loop.
                if (filled_ == taken) return error_;
            }
            const size_t slot = taken % kSlots;
            digest(slots_.data() + slot * kSlotBytes, sizes_[slot]);
            {
                std::lock_guard lock(m_);
                consumed_ = taken + 1;
            }
            cv_.notify_all();
        }
    }

private:
    void Run() {
        for (size_t next = 0;; ++next) {
            {
                std::unique_lock lock(m_);
                // With next = 8 and consumed_ = 0 the ring is full and the reader waits; once
                // consumed_ is 1, slot 8 % 8 = 0 may be overwritten.
                cv_.wait(lock, [&] { return next - consumed_ < kSlots || stop_; });
                if (stop_) return;
            }
            const size_t slot = next % kSlots;
            ssize_t n;
            do
                n = engine::fileio::Read(fd_, slots_.data() + slot * kSlotBytes, kSlotBytes);
            while (n < 0 && errno == EINTR);
            std::lock_guard lock(m_);
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
                done_ = true;
                cv_.notify_all();
                return;
            }
            // A read may return less than a slot holds, so the true length travels with the slot.
            sizes_[slot] = static_cast<size_t>(n);
            filled_ = next + 1;
            cv_.notify_all();
        }
    }

    int fd_;
    std::vector<unsigned char> slots_;
    std::vector<size_t> sizes_;
    std::mutex m_;
    std::condition_variable cv_;
    size_t filled_ = 0, consumed_ = 0;
    bool done_ = false, stop_ = false;
    int error_ = 0;
    std::thread thread_;
};

} // namespace

std::string MD5Helper::File2MD5(const std::string& file) {
    Fd f{engine::fileio::Open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        if (errno == ENOENT) throw engine::FileNotFoundException("Could not find file '" + file + "'.");
        throw engine::IOException("Cannot open " + file + ": " + std::strerror(errno));
    }
    ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Digest digest;
    struct stat st {};
    if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kReadAheadFrom) {
        // Declared after f, so the thread is joined before the descriptor it reads from is closed.
        std::unique_ptr<ReadAhead> ahead;
        // A failed thread start has read nothing, so the loop below still begins at the start of
        // the file.
        try {
            ahead = std::make_unique<ReadAhead>(f.fd);
        } catch (const std::system_error&) { // no thread to be had: read in line
        }
        if (ahead) {
            int error = ahead->Each([&](const unsigned char* data, size_t n) { digest.Update({data, n}); });
            if (error) throw engine::IOException("Cannot read " + file + ": " + std::strerror(error));
            return digest.Finish();
        }
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBuffer]);
    for (;;) {
        ssize_t n = engine::fileio::Read(f.fd, buffer.get(), kReadBuffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw engine::IOException("Cannot read " + file + ": " + std::strerror(errno));
        }
        digest.Update({buffer.get(), static_cast<size_t>(n)});
    }
    return digest.Finish();
}

std::string MD5Helper::String2MD5(std::string_view input) {
    return Bytes2MD5({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
}

std::string MD5Helper::Bytes2MD5(std::span<const uint8_t> bytes) {
    Digest digest;
    digest.Update(bytes);
    return digest.Finish();
}

void MD5Helper::Digest::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

MD5Helper::Digest::Digest() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1)
        throw engine::CryptographicException("MD5 is not available");
}

MD5Helper::Digest::~Digest() = default;

void MD5Helper::Digest::Update(std::span<const uint8_t> bytes) {
    if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1)
        throw engine::CryptographicException("MD5 failed");
}

std::string MD5Helper::Digest::Finish() {
    // Sized for the largest OpenSSL digest; len reports the 16 bytes MD5 fills, which become 32
    // digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &len) != 1) throw engine::CryptographicException("MD5 failed");
    return Bytes2String({digest, len});
}

std::string MD5Helper::Bytes2String(std::span<const uint8_t> bytes) {
    std::string out(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // For 0xA7 the high nibble 10 gives 'A' and the low nibble 7 gives '7', so "A7".
        out[2 * i] = _DIGITALS[bytes[i] >> 4];
        out[2 * i + 1] = _DIGITALS[bytes[i] & 0xF];
    }
    return out;
}
