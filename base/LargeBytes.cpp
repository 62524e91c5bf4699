/*
 * Reserves memory, asks for huge pages on it and only then zero-fills it, because the fill is what
 * first touches the pages.
 */
#include "base/LargeBytes.h"

#include <sys/mman.h>
#include <unistd.h>

void AdviseHugePages(uint8_t* data, size_t size) {
    constexpr size_t kLarge = size_t{4} << 20;
    if (size < kLarge) return;
    // Only whole pages of the range; a refusal leaves small pages.
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data);
    // Rounds inward: with 4096-byte pages, a start of 5000 gives a begin of 8192.
    const uintptr_t begin = (start + page - 1) & ~(page - 1), end = (start + size) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::vector<uint8_t> LargeBytes(size_t size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    AdviseHugePages(bytes.data(), size);
    bytes.resize(size);
    return bytes;
}
