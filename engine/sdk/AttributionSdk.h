// The attribution SDK behind a small interface, and its stand-in that records what it was asked.
//
// Main thread only. The current SDK is the stand-in until a test installs its own (SetCurrent); the
// stand-in's Deliver... operations play the SDK's conversion callbacks to the receiver named at InitSDK.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::sdk {

// The receiver of the SDK's four conversion callbacks.
class IConversionDataReceiver {
public:
    virtual ~IConversionDataReceiver() = default;
    virtual void onConversionDataSuccess(const std::string& conversionData) = 0;
    virtual void onConversionDataFail(const std::string& error) = 0;
    virtual void onAppOpenAttribution(const std::string& attributionData) = 0;
    virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

// Consent data: for a user subject to the GDPR with its two grants, or for a user outside it.
struct AttributionConsent {
    bool isUserSubjectToGDPR = false;
    bool hasConsentForDataUsage = false;
    bool hasConsentForAdsPersonalization = false;
    bool operator==(const AttributionConsent&) const = default;
    static AttributionConsent ForGDPRUser(bool dataUsage, bool adsPersonalization) {
        return {true, dataUsage, adsPersonalization};
    }
    static AttributionConsent ForNonGDPRUser() { return {}; }
};

class IAttributionSdk {
public:
    virtual ~IAttributionSdk() = default;
    virtual void setIsDebug(bool on) = 0;
    virtual void setHost(const std::string& hostPrefix, const std::string& hostName) = 0;
    virtual void initSDK(const std::string& devKey, const std::string& appId, IConversionDataReceiver* receiver) = 0;
    virtual void startSDK() = 0;
    virtual void stopSDK(bool stopped) = 0;
    virtual void setConsentData(const AttributionConsent& consent) = 0;
    virtual void sendEvent(const std::string& eventName, const std::map<std::string, std::string>& values) = 0;
    virtual void setCustomerUserId(const std::string& id) = 0;
    virtual std::string getAppsFlyerId() = 0;
    // The SDK's own log.
    virtual void AFLog(const std::string& methodName, const std::string& text) = 0;

    static IAttributionSdk& Current();
    // Installs `sdk`; null puts a fresh stand-in back.
    static void SetCurrent(std::shared_ptr<IAttributionSdk> sdk);
};

// Records every call; answers getAppsFlyerId with `appsFlyerId`.
class StandInAttributionSdk : public IAttributionSdk {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> values;
    };

    void setIsDebug(bool on) override { debug = on; }
    void setHost(const std::string& hostPrefix, const std::string& hostName) override {
        host = {hostPrefix, hostName};
    }
    void initSDK(const std::string& key, const std::string& app, IConversionDataReceiver* r) override {
        devKey = key;
        appId = app;
        receiver = r;
        initialised = true;
    }
    void startSDK() override { started = true; }
    void stopSDK(bool stop) override { started = !stop; }
    void setConsentData(const AttributionConsent& c) override { consent = c; }
    void sendEvent(const std::string& name, const std::map<std::string, std::string>& values) override {
        events.push_back({name, values});
    }
    void setCustomerUserId(const std::string& id) override { customerUserId = id; }
    std::string getAppsFlyerId() override { return appsFlyerId; }
    void AFLog(const std::string& method, const std::string& text) override { log.emplace_back(method, text); }

    // Plays the SDK's callbacks to the receiver; nothing without one.
    void DeliverConversionDataSuccess(const std::string& data) {
        if (receiver) receiver->onConversionDataSuccess(data);
    }
    void DeliverConversionDataFail(const std::string& error) {
        if (receiver) receiver->onConversionDataFail(error);
    }

    std::optional<bool> debug;
    std::optional<std::pair<std::string, std::string>> host;
    std::string devKey, appId;
    IConversionDataReceiver* receiver = nullptr;
    bool initialised = false;
    bool started = false;
    std::optional<AttributionConsent> consent;
    std::vector<Event> events;
    std::optional<std::string> customerUserId;
    std::string appsFlyerId = "1700000000000-0000000000000000000";
    std::vector<std::pair<std::string, std::string>> log;
};

} // namespace engine::sdk
