/*
 * Ties the attribution SDK to the life of this component: Awake configures it, applies the stored
 * consent through DMABridge and starts it, and OnDestroy stops it. Conversion text arriving from
 * the SDK is parsed, and a non-organic one is turned into a short record that goes out through
 * GlobalBridge together with the raw text. The remaining callbacks only log.
 */
#include "host/platform/AppsFlyerObjectScript.h"

#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "engine/core/Errors.h"
#include "host/bridge/GlobalBridge.h"
#include "host/platform/DMABridge.h"

#include <nlohmann/json.hpp>

namespace {
// The attribution service's own domain, with no host prefix.
constexpr const char* kAttributionHost = "appsflyersdk.com";

engine::sdk::IAttributionSdk& Sdk() { return engine::sdk::IAttributionSdk::Current(); }

// Leaves out untouched when the key is missing or holds another JSON type, so the field keeps its
// default.
void ReadText(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
}

// A number written as 1.0 or as the text "1" does not count as an integer and is skipped.
void ReadInt(const nlohmann::json& j, const char* key, int32_t& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_number_integer()) out = it->get<int32_t>();
}
} // namespace

std::string AppsFlyerObjectScript::AppsFlyerJsonData::ToJson() const {
    // The ordered type keeps insertion order; plain nlohmann::json would sort the keys by name.
    nlohmann::ordered_json j;
    j["af_status"] = af_status;
    j["media_source"] = media_source;
    j["zorva_u_id"] = zorva_u_id;
    j["act"] = act;
    j["err"] = err;
    j["ext"] = ext;
    j["appsflyerId"] = appsflyerId;
    return j.dump();
}

AppsFlyerObjectScript::AppsFlyerJsonData AppsFlyerObjectScript::AppsFlyerJsonData::FromJson(const std::string& json) {
    if (json.empty()) throw engine::ArgumentException("JSON parse error: The document is empty.", "json");
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // check below raises for it as well.
    auto j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) throw engine::ArgumentException("JSON must represent an object type.", "json");
    AppsFlyerJsonData d;
    ReadText(j, "af_status", d.af_status);
    ReadText(j, "media_source", d.media_source);
    ReadText(j, "zorva_u_id", d.zorva_u_id);
    ReadInt(j, "act", d.act);
    ReadInt(j, "err", d.err);
    ReadText(j, "ext", d.ext);
    ReadText(j, "appsflyerId", d.appsflyerId);
    return d;
}

void AppsFlyerObjectScript::Awake() {
    auto& sdk = Sdk();
    sdk.setIsDebug(false);
    sdk.setHost("", kAttributionHost);
    sdk.initSDK(RuntimeData::AfDevKey(), RuntimeData::AppleID(), this);
    // Must come before AFSetConsent, which only logs while no callbacks are stored. The lambdas
    // capture nothing, so DMABridge can keep them after this component is gone.
    DMABridge::AFInit(
        [](bool dataUsage, bool personalization) {
            Sdk().setConsentData(engine::sdk::AttributionConsent::ForGDPRUser(dataUsage, personalization));
        },
        [] { Sdk().setConsentData(engine::sdk::AttributionConsent::ForNonGDPRUser()); });
    // Without a stored acceptance no consent value is set at all, which differs from sending a
    // refusal.
    if (DMABridge::Accepted()) DMABridge::AFSetConsent(DMABridge::IsGdprUser(), true);
    else Logger::Log("gdpr not accepted, leave it as unknown");
    // Started last, so the consent is already in place.
    sdk.startSDK();
}

void AppsFlyerObjectScript::OnDestroy() { Sdk().stopSDK(true); }

void AppsFlyerObjectScript::onConversionDataSuccess(const std::string& conversionData) {
    Sdk().AFLog("didReceiveConversionData", conversionData);
    AppsFlyerJsonData received = AppsFlyerJsonData::FromJson(conversionData);
    // An exact, case-sensitive match; any other or missing status leaves the previously published
    // record as it was.
    if (received.af_status != "Non-organic") return;

    AppsFlyerJsonData record;
    record.act = 101;
    record.err = 1;
    // For example, source "net" with id "42" gives "net;42", and with an empty id just "net".
    record.ext = received.zorva_u_id.empty() ? received.media_source
                                             : received.media_source + ";" + received.zorva_u_id;
    record.appsflyerId = Sdk().getAppsFlyerId();
    std::string json = record.ToJson();
    GlobalBridge::SetBaseDefine_AFConversionData(json);
    GlobalBridge::SetBaseDefine_AFConversionData2(conversionData);
    // Set after both bridge writes, so an exception from a bound setter leaves the earlier record
    // here.
    appsFlyerConversionData = json;
}

void AppsFlyerObjectScript::onConversionDataFail(const std::string& error) {
    Sdk().AFLog("didReceiveConversionDataWithError", error);
}
void AppsFlyerObjectScript::onAppOpenAttribution(const std::string& attributionData) {
    Sdk().AFLog("onAppOpenAttribution", attributionData);
}
void AppsFlyerObjectScript::onAppOpenAttributionFailure(const std::string& error) {
    Sdk().AFLog("onAppOpenAttributionFailure", error);
}
