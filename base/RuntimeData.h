// The settings asset "RuntimeData" shipped in the package resources, loaded once and read through statics.
//
// The resource is JSON with the asset's stored field names ("_version", "_releaseBranch", ...). A field that
// is absent (or of the wrong type) keeps the value of a new asset. While the resource is missing, Instance()
// is null and every static property gives the new-asset value. Statics may be read from any thread.
#pragma once

#include "engine/core/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class RuntimeData : public engine::Object {
public:
    // A new asset: every field at its new-asset value.
    RuntimeData();
    static std::shared_ptr<RuntimeData> FromJson(const nlohmann::json& json);
    nlohmann::json ToJson() const;

    // The asset, loaded from the package resources when none is held or the held one was destroyed.
    static std::shared_ptr<RuntimeData> Instance();

    static std::string Version();
    static bool ReleaseBranch();
    static int32_t WiFiDownloadLimit();
    static int32_t CellDownloadLimit();
    static std::string Channel();
    static int32_t AndroidBundleVersion();
    static std::vector<std::string> ServerSSOUrls();
    static std::string FBAppID();
    static std::string AppleID();
    static std::string AfDevKey();
    static std::string HybridID();
    static std::string GoogleApplicationID();
    static std::string GoogleWebclientID();

    // The engine version code: the CustomExpression text of the engine version's three numbers with the dots
    // removed; worked out on first use and kept. None when the engine version has no three numbers.
    static std::optional<std::string> RuntimeEngineVersion();
    // RuntimeEngineVersion, or "" when none.
    static std::string LocalCustomResSubFolder();

    // Stored fields (new-asset values).
    std::string _version;
    bool _releaseBranch = false;
    int32_t _wiFiDownloadLimit = 20480;
    int32_t _cellDownloadLimit = 15360;
    std::string _channel;
    int32_t _androidBundleVersion = 0;
    std::vector<std::string> _serverSSOUrls;
    std::string _fbAppID;
    std::string _appleID;
    std::string _afDevKey;
    std::string _hybridID;
    std::string _googleApplicationID;
    std::string _googleWebclientID;

    // Holds `instance` (null: load from the resources on next use) and forgets the engine version code.
    static void ResetForTests(std::shared_ptr<RuntimeData> instance = nullptr);
};
