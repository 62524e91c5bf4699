#include "launcher/HybridOverlappedPatch.h"

#include "base/LargeBytes.h"
#include "base/MD5Helper.h"
#include "base/ParallelBlocks.h"
#include "launcher/HybridDataBSDiffPatcher.h"
#include "launcher/HybridDataCryptor.h"

#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace ZorvaHybrid::HybridOverlappedPatch {

namespace {

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The whole file when it is exactly `length` bytes long.
std::optional<std::vector<uint8_t>> ReadExactly(const std::string& path, size_t length) {
    std::unique_ptr<std::FILE, FileClose> in(std::fopen(path.c_str(), "rb"));
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes = LargeBytes(length);
    if (std::fread(bytes.data(), 1, length, in.get()) != length || std::fgetc(in.get()) != EOF)
        return std::nullopt;
    return bytes;
}

// Gives the whole pages inside `bytes` back to the system. Reading them afterwards gives zeros: only for a
// buffer that is then discarded.
void DropPages(std::span<uint8_t> bytes) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(bytes.data());
    const uintptr_t begin = (start + page - 1) & ~(page - 1), end = (start + bytes.size()) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace

std::optional<std::vector<uint8_t>> Apply(const std::string& storedPath, int64_t storedLength,
                                          const std::string& storedHash, std::span<const uint8_t> patch,
                                          int64_t newLength) {
    if (storedLength <= 0 || newLength <= 0 || patch.empty()) return std::nullopt;
    std::optional<std::vector<uint8_t>> stored = ReadExactly(storedPath, static_cast<size_t>(storedLength));
    if (!stored) return std::nullopt;

    // Lane 0 hashes the stored bytes; lane 1 decrypts them and applies the patch. The stored bytes are
    // given back behind the hash once the decryption has read them; the lane that ends its reading last
    // gives back the rest.
    std::atomic<bool> decrypted{false};
    std::atomic<int> readersDone{0};
    auto doneReading = [&] {
        if (readersDone.fetch_add(1) == 1) DropPages(*stored);
    };
    std::string hash;
    std::vector<uint8_t> result;
    auto hashLane = [&] {
        constexpr size_t kPiece = size_t{2} << 20;
        std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1) {
            doneReading();
            return;
        }
        bool failed = false;
        size_t dropped = 0;
        for (size_t at = 0; at < stored->size() && !failed; at += kPiece) {
            const size_t end = std::min(stored->size(), at + kPiece);
            failed = EVP_DigestUpdate(digest.get(), stored->data() + at, end - at) != 1;
            if (decrypted.load(std::memory_order_acquire)) {
                DropPages(std::span(*stored).subspan(dropped, end - dropped));
                dropped = end;
            }
        }
        unsigned char md5[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!failed && EVP_DigestFinal_ex(digest.get(), md5, &length) == 1)
            hash = MD5Helper::Bytes2String({md5, length});
        doneReading();
    };
    auto patchLane = [&] {
        std::vector<uint8_t> plain;
        try {
            plain = HybridDataCryptor::DecryptAtOnce(*stored);
        } catch (...) {
            decrypted.store(true, std::memory_order_release);
            doneReading();
            throw;
        }
        decrypted.store(true, std::memory_order_release);
        doneReading();
        if (!plain.empty()) result = HybridDataBSDiffPatcher::ApplyAtOnce(plain, patch);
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
