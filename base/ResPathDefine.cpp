/*
 * Works out once where resources live and turns bundle names into local paths, asset pack
 * locations, load requests or bytes. The paths and the pack request sit in one state behind a
 * mutex, and a non-empty localResPath marks them as set. The three getters only copy that state
 * out, so the operations below call InitPaths before reading it.
 */
#include "base/ResPathDefine.h"

#include "base/RuntimeData.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/io/Application.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;
using engine::Application;
using engine::RuntimePlatform;

namespace {

struct State {
    std::mutex mutex;
    std::string localResPath;
    std::string inpackFilePath;
    std::shared_ptr<engine::AssetPackRequest> inpackBundleReq;
};

// Built on the first call, so it is ready even for code that runs during static initialization.
State& S() {
    static State s;
    return s;
}

} // namespace

std::string ResPathDefine::LocalResPath() {
    std::lock_guard lock(S().mutex);
    return S().localResPath;
}

std::string ResPathDefine::InpackFilePath() {
    std::lock_guard lock(S().mutex);
    return S().inpackFilePath;
}

std::shared_ptr<engine::AssetPackRequest> ResPathDefine::InpackBundleReq() {
    std::lock_guard lock(S().mutex);
    return S().inpackBundleReq;
}

// The lock is not held while the engine is asked for paths and the pack. Two threads may therefore
// both get that far, and the second check lets the first one's values stand.
void ResPathDefine::InitPaths() {
    {
        std::lock_guard lock(S().mutex);
        if (!S().localResPath.empty()) return;
    }
    std::string base;
    switch (Application::platform()) {
    case RuntimePlatform::OSXEditor:
    case RuntimePlatform::OSXPlayer:
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::WindowsPlayer: base = Application::dataPath() + "/../res/"; break;
    case RuntimePlatform::IPhonePlayer:
    case RuntimePlatform::Android: base = Application::persistentDataPath() + "/"; break;
    default: base = Application::dataPath() + "/"; break;
    }
    // The subfolder comes from the engine version, so each version code has its own local folder.
    // The result ends in "/" and is never empty, as the check above needs.
    std::string local = base + RuntimeData::LocalCustomResSubFolder() + "/";
    std::string inpack = Application::streamingAssetsPath() + "/";
    auto request = engine::AssetPack::RetrieveAssetPackAsync(InpackPackName);
    {
        std::lock_guard lock(S().mutex);
        if (!S().localResPath.empty()) return;
        S().localResPath = local;
        S().inpackFilePath = inpack;
        S().inpackBundleReq = std::move(request);
    }
    // Only the thread that stored the paths gets here. A failure is logged and the paths stay set,
    // so later calls do not try again.
    std::error_code ec;
    if (!fs::is_directory(local, ec)) {
        fs::create_directories(local, ec);
        if (ec) engine::Debug::LogError("Cannot create the local resource folder " + local + ": " + ec.message());
    }
}

std::optional<engine::AssetLocation> ResPathDefine::BundleToInpackLocation(const std::string& bundleName) {
    InitPaths();
    auto request = InpackBundleReq();
    if (!request) return std::nullopt;
    return request->GetAssetLocation(bundleName + InpackBundleExtension);
}

// The offset is passed on because the bundle may lie inside a larger file.
std::shared_ptr<engine::AssetBundleCreateRequest> ResPathDefine::BundleToABRequest(const std::string& bundleName) {
    auto location = BundleToInpackLocation(bundleName);
    if (!location)
        throw engine::FileNotFoundException("The asset pack \"" + std::string(InpackPackName) + "\" has no asset " +
                                            bundleName + InpackBundleExtension);
    return engine::AssetBundle::LoadFromFileAsync(location->path, 0, location->offset);
}

std::optional<std::vector<uint8_t>> ResPathDefine::BundleToInpackBytes(const std::string& bundleName) {
    try {
        auto location = BundleToInpackLocation(bundleName);
        // Checked before the buffer is allocated, so an oversized entry costs no memory.
        if (!location || location->size > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
        std::vector<uint8_t> bytes(location->size);
        std::ifstream in(location->path, std::ios::binary);
        if (!in) return std::nullopt;
        in.seekg(static_cast<std::streamoff>(location->offset));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that ends early fails the read, so a partial bundle is never returned. An entry
        // of size 0 gives an empty vector, not none.
        if (!in || static_cast<uint64_t>(in.gcount()) != location->size) return std::nullopt;
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

std::string ResPathDefine::PathToUrl(const std::string& path) {
    return Application::platform() == RuntimePlatform::Android ? path : "file://" + path;
}

// The name is used as it is, without the extension that pack names get, and the file need not
// exist.
std::string ResPathDefine::BundleToLocalFile(const std::string& bundleName) {
    InitPaths();
    return LocalResPath() + bundleName;
}

std::string ResPathDefine::ManifestPath() {
    InitPaths();
    return LocalResPath() + ManifestName;
}

// Gives "manifest_in.zrvbundle" in the streaming-assets folder; the local manifest has no
// extension.
std::string ResPathDefine::InpackManifestPath() {
    InitPaths();
    return InpackFilePath() + "manifest_in" + InpackBundleExtension;
}

// Clearing localResPath is what makes InitPaths run again; the other two are cleared with it so
// that no old value remains.
void ResPathDefine::ResetForTests() {
    std::lock_guard lock(S().mutex);
    S().localResPath.clear();
    S().inpackFilePath.clear();
    S().inpackBundleReq.reset();
}
