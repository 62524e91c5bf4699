/*
 * Routes host calls to game code through one table of replaceable callbacks and service pointers.
 * A setter moves its argument into a slot; the matching call looks the slot up afresh each time,
 * so an install takes effect from the next call on. A call on an empty slot does nothing and gives
 * an empty result, so the host may call before the game code has installed anything. Plain
 * callbacks go through Forward, while service calls take their own shared pointer first. The value
 * bridges stand apart from this table and have starting values of their own.
 */
#include "host/bridge/GlobalBridge.h"

#include "base/Logger.h"
#include "engine/io/Application.h"

namespace {
// Hooks and services: empty at start, replaced by each install, never cleared by the host.
struct Slots {
    std::function<std::string(const std::string&)> GetStringFromResource;
    std::function<std::string(const std::string&)> GetString;
    std::function<void()> PM_DestroyAll;
    std::function<void()> SNC_DestoryAll;
    std::function<void(const std::string&)> SNC_VKLoginFinish;
    std::function<void()> GMW_DestroyAll;
    std::function<void(const std::string&, const std::string&)> PostAppsFlyerData;
    std::function<std::string()> GetUserId;
    std::function<std::string()> GetDeviceId;
    GlobalBridge::BindListProvider GetBindList_Engine;
    GlobalBridge::BindListProvider GetBindList_Dll;
    GlobalBridge::BindListProvider GetBindList_Custom;

    // The slot is one owner among possibly several: replacing a pointer drops this share only, so
    // the old service lives on while a running call or other code still holds it.
    std::shared_ptr<IBundleManager> BundleManager;
    std::shared_ptr<ICameraManager> CameraManager;
    std::shared_ptr<ILuaManager> LuaManager;
    std::shared_ptr<IResManager> ResManager;
    std::shared_ptr<IShadersCache> ShadersCache;
};

// The table is built on the first call, so an install made from another file's static initialiser
// already finds it constructed.
Slots& S() {
    static Slots s;
    return s;
}

// Hooks are called from a copy and services through a reference of the call's own, so that one which
// installs another or empties its slot while it runs keeps its captures (or itself) until it returns.
template <class R, class... A, class... P> R Forward(const std::function<R(A...)>& hook, P&&... args) {
    // With no hook the result is a value-initialised R: an empty string for the text hooks, and
    // simply a return for the void ones.
    if (!hook) return R();
    // Changes a hook makes to its by-value captures land in this copy and are lost. A mutable
    // lambda that counts from 0 sees 0 again on the next call, so lasting state must sit behind a
    // pointer or reference.
    auto copy = hook;
    // Nothing is caught here: an exception from the hook reaches the caller of the bridge method.
    return copy(std::forward<P>(args)...);
}

// Tests the hook before Forward does, so that a missing provider gives nullopt. Forward's default
// for a plain vector would be an empty list, which could not be told from a provider that has
// nothing to bind.
std::optional<std::vector<GlobalBridge::LuaRegistrar>> BindList(const GlobalBridge::BindListProvider& hook) {
    if (!hook) return std::nullopt;
    return Forward(hook);
}
} // namespace

ValueBridge<bool> GlobalBridge::ArabDisplay(false);
// Starts at RESTRICTED (1), not at the enumeration's zero value NOT_DETERMINED, so a reader that
// comes before the first update sees a restricted status.
ValueBridge<AuthorizationTrackingStatus> GlobalBridge::AttStatus(AuthorizationTrackingStatus::RESTRICTED);
ValueBridge<std::string> GlobalBridge::AFConversionData(std::string{});
ValueBridge<std::string> GlobalBridge::AFConversionData2(std::string{});
ValueBridge<bool> GlobalBridge::UseConfirm2(true);
ValueBridge<bool> GlobalBridge::UsePay2(true);

// This setter and those below accept an empty function, which puts the slot back to its do-nothing
// state.
void GlobalBridge::SetGetStringFromResource(std::function<std::string(const std::string&)> hook) {
    S().GetStringFromResource = std::move(hook);
}
void GlobalBridge::SetGetString(std::function<std::string(const std::string&)> hook) { S().GetString = std::move(hook); }
void GlobalBridge::SetPM_DestroyAll(std::function<void()> hook) { S().PM_DestroyAll = std::move(hook); }
void GlobalBridge::SetSNC_DestoryAll(std::function<void()> hook) { S().SNC_DestoryAll = std::move(hook); }
void GlobalBridge::SetSNC_VKLoginFinish(std::function<void(const std::string&)> hook) {
    S().SNC_VKLoginFinish = std::move(hook);
}
void GlobalBridge::SetGMW_DestroyAll(std::function<void()> hook) { S().GMW_DestroyAll = std::move(hook); }
void GlobalBridge::SetPostAppsFlyerData(std::function<void(const std::string&, const std::string&)> hook) {
    S().PostAppsFlyerData = std::move(hook);
}
void GlobalBridge::SetGetUserId(std::function<std::string()> hook) { S().GetUserId = std::move(hook); }
void GlobalBridge::SetGetDeviceId(std::function<std::string()> hook) { S().GetDeviceId = std::move(hook); }
void GlobalBridge::SetGetBindList_Engine(BindListProvider hook) { S().GetBindList_Engine = std::move(hook); }
void GlobalBridge::SetGetBindList_Dll(BindListProvider hook) { S().GetBindList_Dll = std::move(hook); }
void GlobalBridge::SetGetBindList_Custom(BindListProvider hook) { S().GetBindList_Custom = std::move(hook); }

// An empty string may mean that no hook is installed or that the hook itself gave one; a caller
// that needs a visible text must handle both alike.
std::string GlobalBridge::LocalizationManager_GetStringFromResource(const std::string& name) {
    return Forward(S().GetStringFromResource, name);
}
std::string GlobalBridge::LocalizationManager_GetString(const std::string& name) {
    return Forward(S().GetString, name);
}
void GlobalBridge::PaymentManager_DestroyAll() {
    Forward(S().PM_DestroyAll);
}
void GlobalBridge::SocialNetworkConnector_DestoryAll() {
    Forward(S().SNC_DestoryAll);
}
void GlobalBridge::SocialNetworkConnector_VKLoginFinish(const std::string& id) {
    Forward(S().SNC_VKLoginFinish, id);
}
void GlobalBridge::GuideManagerWrapper_DestroyAll() {
    Forward(S().GMW_DestroyAll);
}
void GlobalBridge::Tracker_PostAppsFlyerData(const std::string& name, const std::string& value) {
    Forward(S().PostAppsFlyerData, name, value);
}
std::string GlobalBridge::BaseDefine_GetUserId() {
    return Forward(S().GetUserId);
}
std::string GlobalBridge::BaseDefine_GetDeviceId() {
    return Forward(S().GetDeviceId);
}
std::optional<std::vector<GlobalBridge::LuaRegistrar>> GlobalBridge::BindEngine_BindList() {
    return BindList(S().GetBindList_Engine);
}
std::optional<std::vector<GlobalBridge::LuaRegistrar>> GlobalBridge::BindDll_BindList() {
    return BindList(S().GetBindList_Dll);
}
std::optional<std::vector<GlobalBridge::LuaRegistrar>> GlobalBridge::BindCustom_BindList() {
    return BindList(S().GetBindList_Custom);
}

// Installing null is allowed and turns the service's calls back into no-ops with null or empty
// results.
void GlobalBridge::SetBundleManager(std::shared_ptr<IBundleManager> service) { S().BundleManager = std::move(service); }
void GlobalBridge::SetCameraManager(std::shared_ptr<ICameraManager> service) { S().CameraManager = std::move(service); }
void GlobalBridge::SetLuaManager(std::shared_ptr<ILuaManager> service) { S().LuaManager = std::move(service); }
void GlobalBridge::SetResManager(std::shared_ptr<IResManager> service) { S().ResManager = std::move(service); }
void GlobalBridge::SetShadersCache(std::shared_ptr<IShadersCache> service) { S().ShadersCache = std::move(service); }

// A null asset means either no service or a service that returned none.
AssetPtr GlobalBridge::BundleManager_GetAsset(const std::string& name, AssetType type) {
    auto service = S().BundleManager;
    return service ? service->GetAsset(name, type) : nullptr;
}
// The flag has no default here: the shorter overload calls the service's own two-argument form, so
// the service decides what leaving it out means.
AssetPtr GlobalBridge::BundleManager_GetAsset(const std::string& name, AssetType type, bool doSmobe) {
    auto service = S().BundleManager;
    return service ? service->GetAsset(name, type, doSmobe) : nullptr;
}
std::shared_ptr<engine::AssetBundle> GlobalBridge::BundleManager_GetBundle(const std::string& bundle, bool doSmobe) {
    auto service = S().BundleManager;
    return service ? service->GetBundle(bundle, doSmobe) : nullptr;
}
void GlobalBridge::BundleManager_UnloadBundle(const std::string& bundle) {
    // The pointer declared in the condition lives to the end of the if statement, so it covers the
    // whole call.
    if (auto service = S().BundleManager) service->UnloadBundle(bundle);
}
void GlobalBridge::BundleManager_Clear(bool unloadBundles) {
    if (auto service = S().BundleManager) service->Clear(unloadBundles);
}

void GlobalBridge::CameraManager_AddOverLayCamera(engine::render::Camera* camera) {
    if (auto service = S().CameraManager) service->AddOverLayCamera(camera);
}
// Gives null, not an empty list, without a service, so test the pointer before iterating. The list
// holds raw pointers and keeps no camera alive.
std::shared_ptr<std::vector<engine::render::Camera*>> GlobalBridge::CameraManager_CurrentCamStack() {
    auto service = S().CameraManager;
    return service ? service->CurrentCamStack() : nullptr;
}

std::any GlobalBridge::LuaManager_CallMyFuntion(const std::string& functionStr, const std::vector<std::any>& args) {
    auto service = S().LuaManager;
    // The fallback must be std::any(): a nullptr here would convert to an any that holds a null
    // pointer, and has_value() would then be true.
    return service ? service->CallMyFuntion(functionStr, args) : std::any();
}
void GlobalBridge::LuaManager_DestroyLuaState() {
    if (auto service = S().LuaManager) service->DestroyLuaState();
}
void GlobalBridge::LuaManager_LuaGC() {
    if (auto service = S().LuaManager) service->LuaGC();
}

std::shared_ptr<engine::Texture2D> GlobalBridge::ResManager_GetTexture(const std::string& resName) {
    auto service = S().ResManager;
    return service ? service->GetTexture(resName) : nullptr;
}
AssetPtr GlobalBridge::ResManager_GetAsset(const std::string& name, AssetType type) {
    auto service = S().ResManager;
    return service ? service->GetAsset(name, type) : nullptr;
}
void GlobalBridge::ResManager_Clear() {
    if (auto service = S().ResManager) service->Clear();
}
void GlobalBridge::ResManager_ClearAllCachedAsset() {
    if (auto service = S().ResManager) service->ClearAllCachedAsset();
}
std::shared_ptr<engine::Font> GlobalBridge::ResManager_PreferredFont() {
    auto service = S().ResManager;
    return service ? service->PreferredFont() : nullptr;
}
// The font goes straight to the current service and is not remembered here. One set before
// SetResManager is dropped, and the service installed later does not receive it.
void GlobalBridge::SetResManager_PreferredFont(std::shared_ptr<engine::Font> font) {
    if (auto service = S().ResManager) service->SetPreferredFont(std::move(font));
}

std::shared_ptr<engine::render::Shader> GlobalBridge::GetShader(const std::string& shaderName) {
    // Only the name of the fallback is supplied here; choosing between the two shaders is left to
    // the cache.
    return GetShader(shaderName, "Mobile/Diffuse");
}
std::shared_ptr<engine::render::Shader> GlobalBridge::GetShader(const std::string& shaderName,
                                                                const std::string& fallbackShader) {
    auto service = S().ShadersCache;
    // Without a cache the result is null even when a fallback is named, since the bridge looks up
    // neither shader itself.
    return service ? service->Get(shaderName, fallbackShader) : nullptr;
}

// Runs none of the DestroyAll hooks and empties no slot; a caller that wants that teardown must
// ask for it separately.
void GlobalBridge::QuitGame() {
    Logger::Log("Quit Game");
    engine::Application::Quit();
}
