#include "engine/runtime/HotUpdateRuntime.h"

#include "engine/core/Errors.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

namespace engine {
namespace {
std::shared_ptr<HotUpdateRuntime>& Installed() {
    static std::shared_ptr<HotUpdateRuntime> runtime;
    return runtime;
}
MemoryFileRuntime& DefaultRuntime() {
    static MemoryFileRuntime runtime;
    return runtime;
}

// Writes all of `bytes` to the descriptor; false on any failure. Written in pieces, and the whole pages of
// each written piece are handed back to the system (they read as zeros afterwards): the caller's buffer is
// used up, so the bytes are never held twice.
bool MoveAll(int fd, std::vector<uint8_t>& bytes) {
    constexpr size_t kPiece = size_t{4} << 20;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
    uintptr_t released = (begin + page - 1) & ~(page - 1); // the first whole page inside the buffer
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
        const uintptr_t upTo = (begin + done) & ~(page - 1);
        if (upTo > released) {
            ::madvise(reinterpret_cast<void*>(released), upTo - released, MADV_DONTNEED);
            released = upTo;
        }
    }
    return true;
}
} // namespace

HotUpdateRuntime& HotUpdateRuntime::Current() {
    auto& installed = Installed();
    if (installed) return *installed;
    return DefaultRuntime();
}

void HotUpdateRuntime::SetCurrent(std::shared_ptr<HotUpdateRuntime> runtime) {
    Installed() = std::move(runtime);
}

struct MemoryFileRuntime::Impl {
    std::set<std::vector<uint8_t>> images;
    std::vector<void*> modules; // dlopen handles, kept open for the process
    // The memory file of each loaded module stays open for the process: the loader knows a module by its
    // "/proc/self/fd/N" path, and a closed N is handed to the next memory file, whose load would then
    // give back the module already loaded under that path instead of the new one.
    std::vector<int> moduleFiles;
};

MemoryFileRuntime::MemoryFileRuntime() : impl_(std::make_unique<Impl>()) {}
// Modules stay mapped: game code may have registered callbacks that outlive the runtime object.
MemoryFileRuntime::~MemoryFileRuntime() = default;

LoadImageErrorCode MemoryFileRuntime::LoadMetadataForAOTAssembly(std::vector<uint8_t> image,
                                                                 HomologousImageMode /*mode*/) {
    if (image.empty()) return LoadImageErrorCode::BAD_IMAGE_FORMAT;
    if (!impl_->images.insert(std::move(image)).second)
        return LoadImageErrorCode::HOMOLOGOUS_ASSEMBLY_HAS_LOADED;
    return LoadImageErrorCode::OK;
}

void MemoryFileRuntime::LoadModule(std::vector<uint8_t> module) {
    if (module.empty()) throw FormatException("BadImageFormatException: empty module");
    int fd = ::memfd_create("zorva_module", MFD_CLOEXEC);
    if (fd < 0) throw IOException(std::string("memfd_create failed: ") + std::strerror(errno));
    const bool written = MoveAll(fd, module);
    module = {};
    if (!written) {
        ::close(fd);
        throw IOException("cannot write the module to its memory file");
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        ::close(fd);
        throw FormatException(std::string("BadImageFormatException: ") + (err ? err : "dlopen failed"));
    }
    auto entry = reinterpret_cast<void (*)()>(::dlsym(handle, kModuleEntrySymbol));
    if (!entry) {
        ::dlclose(handle);
        ::close(fd);
        throw FormatException(std::string("BadImageFormatException: no entry function ") +
                              kModuleEntrySymbol);
    }
    try {
        impl_->modules.reserve(impl_->modules.size() + 1);
        impl_->moduleFiles.push_back(fd);
    } catch (...) {
        ::dlclose(handle);
        ::close(fd);
        throw;
    }
    impl_->modules.push_back(handle);
    entry();
}

size_t MemoryFileRuntime::LoadedImageCount() const {
    return impl_->images.size();
}
size_t MemoryFileRuntime::LoadedModuleCount() const {
    return impl_->modules.size();
}

} // namespace engine
