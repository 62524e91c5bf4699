// HybridStart: creation, the SDK start-up and the IPv6 check.
#include "launcher/HybridStart.h"

#include "base/BaseDefine.h"
#include "base/HybridManifest.h"
#include "engine/core/GameObject.h"
#include "engine/io/Application.h"
#include "engine/io/Resources.h"
#include "engine/net/Dns.h"
#include "engine/tasks/ThreadPool.h"
#include "host/platform/AppsFlyerObjectScript.h"
#include "host/platform/FireBase.h"
#include "host/platform/SocialNetworkConnector.h"
#include "launcher/GlobalManager.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace ZorvaHybrid {

HybridStart::HybridStart() = default;
HybridStart::~HybridStart() = default;

// Gives an empty string when the settings are absent, are no object, or hold no string under this
// key.
std::string HybridStart::_DOMAIN_NAME() {
    auto settings = engine::Resources::LoadJson("BuildSettings");
    if (settings && settings->is_object()) {
        auto it = settings->find("defaultSsoHost");
        if (it != settings->end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

void HybridStart::Awake() {
    InitSDK();
    GlobalManager::Instance()->CheckCameraManager();
    engine::ThreadPool::SetMaxThreads(16, 16);
    // The mere presence of open_log.txt turns the reporter on, whatever it contains. With the
    // error code, a failed check counts as absent instead of throwing out of Awake.
    std::error_code ec;
    if (std::filesystem::exists(engine::Application::persistentDataPath() + "/open_log.txt", ec))
        GlobalManager::Instance()->CheckReporter();
}

void HybridStart::InitSDK() {
    if (BaseDefine::IsInitSDK) return;
    // Set before the start-ups run, so a later launcher object skips them all, even if one of them
    // threw.
    BaseDefine::IsInitSDK = true;
    InitAF();
    FireBase::Initialize();
    SocialNetworkConnector::FBInitAndActivateApp();
}

void HybridStart::InitAF() {
    // The object survives scene loads, so it is looked up by name first to avoid a second one.
    if (engine::GameObject::Find("AppsFlyerObject")) return;
    auto* go = engine::GameObject::Create("AppsFlyerObject");
    go->AddComponent<AppsFlyerObjectScript>();
    engine::Object::DontDestroyOnLoad(go);
}

// Does not consult BaseDefine::IsInitSDK, so a call reaches FireBase even after InitSDK has run.
void HybridStart::InitFireBase() { FireBase::Initialize(); }

void HybridStart::InitFacebook() { SocialNetworkConnector::FBInitAndActivateApp(); }

engine::Routine HybridStart::CheckIpv6() {
    auto lookup = engine::Dns::GetHostAddressesAsync(_DOMAIN_NAME());
    co_await engine::WaitUntil([lookup] { return lookup->IsDone(); });
    const auto& result = lookup->Result();
    // Only the first address decides: an IPv4 address followed by an IPv6 one gives false. A
    // lookup error or an empty list also gives false, and is tested before front() is touched.
    BaseDefine::IPV6CheckResult =
        !result.Error && !result.Addresses.empty() &&
        result.Addresses.front().Family == engine::AddressFamily::InterNetworkV6;
}

} // namespace ZorvaHybrid
