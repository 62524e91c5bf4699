// The path rules: the local resource folder, the streaming-assets folder, the install-time asset pack of
// the packaged bundles, and name constants for the game code.
//
// InitPaths sets the paths once per process; every operation that needs a path calls it first. Main thread
// (the byte read may run on any thread once the paths are set).
#pragma once

#include "engine/io/AssetBundle.h"
#include "engine/io/AssetPack.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ResPathDefine {
public:
    static constexpr const char* ImagePrefix = "I:";
    static constexpr const char* PatchPrefix = "P:";
    static constexpr const char* HotRes = "Assets/HotRes/";
    static constexpr const char* SimpleManifestName = "manifest2";
    static constexpr const char* ManifestName = "manifest_";
    static constexpr const char* ManifestMD5Name = "manifest_md5";
    static constexpr const char* InpackManifestName = "manifest_in";
    static constexpr const char* ManifestPrefix = "M:";
    static constexpr const char* ModifyManifestName = "manifest_m";
    static constexpr const char* GameRoot = "Game";
    static constexpr const char* EmojiAtlas = "EmojiAtlas.png";
    static constexpr const char* ShaderBundlePrefix = "S:";
    static constexpr const char* ForceUpdatePrefix = "U:";
    static constexpr const char* InpackBundleExtension = ".zrvbundle";
    // The install-time asset pack of the packaged bundles.
    static constexpr const char* InpackPackName = "StreamingAssets";

    // The local resource folder, ending in "/"; "" until InitPaths has run.
    static std::string LocalResPath();
    // The streaming-assets folder + "/"; "" until InitPaths has run.
    static std::string InpackFilePath();
    // The request of the asset pack "StreamingAssets"; null until InitPaths has run.
    static std::shared_ptr<engine::AssetPackRequest> InpackBundleReq();

    // Sets the three paths unless set already, and creates the local resource folder when missing.
    static void InitPaths();

    // Where bundleName + ".zrvbundle" lies in the asset pack; none when the pack lacks it.
    static std::optional<engine::AssetLocation> BundleToInpackLocation(const std::string& bundleName);
    // Starts the asynchronous load of the packaged bundle. A bundle the pack lacks raises
    // engine::FileNotFoundException.
    static std::shared_ptr<engine::AssetBundleCreateRequest> BundleToABRequest(const std::string& bundleName);
    // The packaged bundle's bytes; none on any failure (no location, 2 GiB or more, a read error).
    static std::optional<std::vector<uint8_t>> BundleToInpackBytes(const std::string& bundleName);
    // On Android the path itself, elsewhere "file://" + path.
    static std::string PathToUrl(const std::string& path);
    static std::string BundleToLocalFile(const std::string& bundleName);
    static std::string ManifestPath();
    static std::string InpackManifestPath();

    // Forgets the paths (the next use sets them again).
    static void ResetForTests();
};
