// The hot-update runtime: supplementary metadata images and code modules loaded from byte arrays.
//
// A metadata image is taken by its content: the first load of given bytes answers 0 (loaded), a later
// load of the same bytes 5 (already loaded); empty bytes answer 1 (bad image). A code module is a shared
// object loaded from its bytes (an anonymous memory file opened by the dynamic loader); its entry function
// `zorva_module_entry` (extern "C", no arguments) runs the game code at once, once per load: every load is
// its own object, also when two modules share a name. Loaded modules stay loaded for the process. Both
// loads take the bytes they are given (pass them by move): the runtime keeps what it needs of them instead
// of a copy. Main thread only. Tests replace the runtime with SetCurrent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// How a metadata image completes the metadata of the ahead-of-time code.
enum class HomologousImageMode { Consistent, SuperSet };

// Result codes of a metadata-image load.
enum class LoadImageErrorCode : int32_t {
    OK = 0,
    BAD_IMAGE_FORMAT = 1,
    HOMOLOGOUS_ASSEMBLY_HAS_LOADED = 5,
};

// The name of the entry function every code module exports.
inline constexpr const char* kModuleEntrySymbol = "zorva_module_entry";

class HotUpdateRuntime {
public:
    virtual ~HotUpdateRuntime() = default;

    virtual LoadImageErrorCode LoadMetadataForAOTAssembly(std::vector<uint8_t> image,
                                                          HomologousImageMode mode) = 0;
    // Loads the module and runs its entry function. Raises BadImageFormatException (as an engine
    // FormatException) when the bytes are no loadable module or lack the entry function; an error leaving
    // the entry function is raised as it is.
    virtual void LoadModule(std::vector<uint8_t> module) = 0;

    // The runtime in use: the memory-file runtime unless a test set another.
    static HotUpdateRuntime& Current();
    // Replaces the runtime (null: back to the default one).
    static void SetCurrent(std::shared_ptr<HotUpdateRuntime> runtime);
};

// The runtime of this machine: content-keyed metadata images (kept as given), modules through memfd_create +
// dlopen. A module's bytes move into its memory file a piece at a time, each piece of the given buffer
// handed back to the system once written, so that the module is held once, not twice.
class MemoryFileRuntime final : public HotUpdateRuntime {
public:
    MemoryFileRuntime();
    ~MemoryFileRuntime() override;

    LoadImageErrorCode LoadMetadataForAOTAssembly(std::vector<uint8_t> image,
                                                  HomologousImageMode mode) override;
    void LoadModule(std::vector<uint8_t> module) override;

    size_t LoadedImageCount() const;
    size_t LoadedModuleCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
