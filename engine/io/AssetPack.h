// The install-time asset pack: packaged assets located by file, byte offset and byte size.
//
// A pack named P lives under the application folder as either a folder "AssetPacks/P/" (each asset a
// file, offset 0) or one pack file "AssetPacks/P.pack"; the folder wins when both exist. A pack file is
// the line "ZRVPACK1", one line of JSON {"assets":[{"name":..,"offset":..,"size":..}]} with offsets
// counted from the start of the file, then the assets' bytes. Callable from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct AssetLocation {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The retrieval request of one pack. An install-time pack is there at once: the request is done when made.
class AssetPackRequest {
public:
    AssetPackRequest(std::string packName, std::string folder, std::string packFile,
                     std::vector<std::pair<std::string, AssetLocation>> index);
    const std::string& packName() const { return packName_; }
    bool IsDone() const { return true; }
    // Whether the pack exists on this device.
    bool Available() const { return !folder_.empty() || !packFile_.empty(); }
    // The asset's location; none when the pack lacks it (or the name would leave the pack).
    std::optional<AssetLocation> GetAssetLocation(const std::string& assetName) const;

private:
    std::string packName_;
    std::string folder_;
    std::string packFile_;
    std::vector<std::pair<std::string, AssetLocation>> index_;
};

class AssetPack {
public:
    // Looks the pack up under the current application folder.
    static std::shared_ptr<AssetPackRequest> RetrieveAssetPackAsync(const std::string& packName);
    // Application::appFolder() + "/AssetPacks".
    static std::string PacksFolder();
    // Writes a pack file holding the given assets, in order (for tests and the build tools).
    // False when the file cannot be written.
    static bool WritePackFile(const std::string& path,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& assets);
};

} // namespace engine
