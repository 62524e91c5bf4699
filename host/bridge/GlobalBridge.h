// The host API: where the host and the game code meet. The game code installs its hooks, services and the
// getters and setters of the bridged values; the host calls them through null-safe forwarders.
//
// Main thread only, no locks. A forwarder whose hook or service is missing gives the empty text, none, or
// does nothing; an exception raised by an installed hook, service, getter or setter reaches the caller
// unchanged. Installing again replaces the previous hook or service; nothing here ever clears one.
#pragma once

#include "host/bridge/AssetTypes.h"
#include "host/bridge/AuthorizationTrackingStatus.h"
#include "host/bridge/IBundleManager.h"
#include "host/bridge/ICameraManager.h"
#include "host/bridge/ILuaManager.h"
#include "host/bridge/IResManager.h"
#include "host/bridge/IShadersCache.h"
#include "host/bridge/ValueBridge.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GlobalBridge {
public:
    GlobalBridge() = delete;

    // A Lua binding registrar: takes the Lua binding layer's native state handle.
    using LuaRegistrar = std::function<void(void* nativeHandle)>;
    using BindListProvider = std::function<std::vector<LuaRegistrar>()>;

    // ---- bridged values ----
    static ValueBridge<bool> ArabDisplay;                              // default false
    static ValueBridge<AuthorizationTrackingStatus> AttStatus;         // default RESTRICTED
    static ValueBridge<std::string> AFConversionData;                  // default ""
    static ValueBridge<std::string> AFConversionData2;                 // default ""
    static ValueBridge<bool> UseConfirm2;                              // default true
    static ValueBridge<bool> UsePay2;                                  // default true

    static bool Lua_ArabDisplay() { return ArabDisplay.Value(); }
    static void SetLua_ArabDisplay(bool v) { ArabDisplay.SetValue(v); }
    static AuthorizationTrackingStatus BaseDefine_AttStatus() { return AttStatus.Value(); }
    static void SetBaseDefine_AttStatus(AuthorizationTrackingStatus v) { AttStatus.SetValue(v); }
    static std::string BaseDefine_AFConversionData() { return AFConversionData.Value(); }
    static void SetBaseDefine_AFConversionData(std::string v) { AFConversionData.SetValue(std::move(v)); }
    static std::string BaseDefine_AFConversionData2() { return AFConversionData2.Value(); }
    static void SetBaseDefine_AFConversionData2(std::string v) { AFConversionData2.SetValue(std::move(v)); }
    static bool PaymentManager_UseConfirm2() { return UseConfirm2.Value(); }
    static void SetPaymentManager_UseConfirm2(bool v) { UseConfirm2.SetValue(v); }
    static bool PaymentManager_UsePay2() { return UsePay2.Value(); }
    static void SetPaymentManager_UsePay2(bool v) { UsePay2.SetValue(v); }

    // ---- hooks (installed by the game code) ----
    static void SetGetStringFromResource(std::function<std::string(const std::string&)> hook);
    static void SetGetString(std::function<std::string(const std::string&)> hook);
    static void SetPM_DestroyAll(std::function<void()> hook);
    static void SetSNC_DestoryAll(std::function<void()> hook);
    static void SetSNC_VKLoginFinish(std::function<void(const std::string&)> hook);
    static void SetGMW_DestroyAll(std::function<void()> hook);
    static void SetPostAppsFlyerData(std::function<void(const std::string&, const std::string&)> hook);
    static void SetGetUserId(std::function<std::string()> hook);
    static void SetGetDeviceId(std::function<std::string()> hook);
    static void SetGetBindList_Engine(BindListProvider hook);
    static void SetGetBindList_Dll(BindListProvider hook);
    static void SetGetBindList_Custom(BindListProvider hook);

    // ---- hook forwarders ----
    static std::string LocalizationManager_GetStringFromResource(const std::string& name);
    static std::string LocalizationManager_GetString(const std::string& name);
    static void PaymentManager_DestroyAll();
    static void SocialNetworkConnector_DestoryAll();
    static void SocialNetworkConnector_VKLoginFinish(const std::string& id);
    static void GuideManagerWrapper_DestroyAll();
    static void Tracker_PostAppsFlyerData(const std::string& name, const std::string& value);
    static std::string BaseDefine_GetUserId();
    static std::string BaseDefine_GetDeviceId();
    static std::optional<std::vector<LuaRegistrar>> BindEngine_BindList();
    static std::optional<std::vector<LuaRegistrar>> BindDll_BindList();
    static std::optional<std::vector<LuaRegistrar>> BindCustom_BindList();

    // ---- services ----
    // The host API keeps a shared reference; the installer may keep its own.
    static void SetBundleManager(std::shared_ptr<IBundleManager> service);
    static void SetCameraManager(std::shared_ptr<ICameraManager> service);
    static void SetLuaManager(std::shared_ptr<ILuaManager> service);
    static void SetResManager(std::shared_ptr<IResManager> service);
    static void SetShadersCache(std::shared_ptr<IShadersCache> service);

    // ---- service forwarders ----
    static AssetPtr BundleManager_GetAsset(const std::string& name, AssetType type);
    static AssetPtr BundleManager_GetAsset(const std::string& name, AssetType type, bool doSmobe);
    static std::shared_ptr<engine::AssetBundle> BundleManager_GetBundle(const std::string& bundle, bool doSmobe);
    static void BundleManager_UnloadBundle(const std::string& bundle);
    static void BundleManager_Clear(bool unloadBundles);

    static void CameraManager_AddOverLayCamera(engine::render::Camera* camera);
    static std::shared_ptr<std::vector<engine::render::Camera*>> CameraManager_CurrentCamStack();

    static std::any LuaManager_CallMyFuntion(const std::string& functionStr, const std::vector<std::any>& args);
    static void LuaManager_DestroyLuaState();
    static void LuaManager_LuaGC();

    static std::shared_ptr<engine::Texture2D> ResManager_GetTexture(const std::string& resName);
    static AssetPtr ResManager_GetAsset(const std::string& name, AssetType type);
    static void ResManager_Clear();
    static void ResManager_ClearAllCachedAsset();
    static std::shared_ptr<engine::Font> ResManager_PreferredFont();
    static void SetResManager_PreferredFont(std::shared_ptr<engine::Font> font);

    // Typed forms of the asset look-ups.
    template <class T>
    static std::shared_ptr<T> BundleManager_GetAsset(const std::string& name, bool doSmobe = false) {
        return AssetCast<T>(BundleManager_GetAsset(name, AssetOf<T>(), doSmobe));
    }
    template <class T>
    static std::shared_ptr<T> ResManager_GetAsset(const std::string& name) {
        return AssetCast<T>(ResManager_GetAsset(name, AssetOf<T>()));
    }

    // ---- further operations ----
    // GetShader(shaderName, "Mobile/Diffuse").
    static std::shared_ptr<engine::render::Shader> GetShader(const std::string& shaderName);
    // Asks the shader cache; none while no cache is installed. The fallback name is only handed on.
    static std::shared_ptr<engine::render::Shader> GetShader(const std::string& shaderName,
                                                             const std::string& fallbackShader);
    // Logs "Quit Game" and asks the engine to quit.
    static void QuitGame();
};
