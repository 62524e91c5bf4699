// The game code's asset-bundle service, installed in GlobalBridge.
#pragma once

#include "host/bridge/AssetTypes.h"

#include <memory>
#include <string>

namespace engine {
// A forward declaration is enough here, because the interface only passes shared pointers to it.
class AssetBundle;
}

class IBundleManager {
public:
    virtual ~IBundleManager() = default;
    virtual AssetPtr GetAsset(const std::string& name, AssetType type) = 0;
    // GlobalBridge's typed look-up always comes through this overload, with doSmobe false unless
    // its caller says otherwise.
    virtual AssetPtr GetAsset(const std::string& name, AssetType type, bool doSmobe) = 0;
    virtual std::shared_ptr<engine::AssetBundle> GetBundle(const std::string& bundle, bool doSmobe) = 0;
    virtual void UnloadBundle(const std::string& bundle) = 0;
    virtual void Clear(bool unloadBundles) = 0;
};
