// The analytics facade that the game code calls; attribution events go to Tracker_AF, the web-analytics
// and ad-conversion hooks are accepted and ignored on this platform.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Gives the game code one static entry point for several analytics services. Attribution calls are
// forwarded to Tracker_AF, while the other hooks have empty inline bodies and drop their
// arguments. No state is held here, but forwarded calls follow the rules of Tracker_AF: main
// thread only, and malformed text may raise an exception.
class Tracker {
public:
    // A call also restarts the time interval, so an extra call shortens the time that the next
    // timed event reports.
    static void PostAppsFlyerDataTime(const std::string& eventName, const std::optional<std::string>& extData);
    static void PostAppsFlyerData(const std::string& name, const std::string& value);
    // Commas separate keys from values, so a value that holds a comma shifts the pairs after it;
    // PostAppsFlyerData3 takes such values whole.
    static void PostAppsFlyerData2(const std::string& name, const std::optional<std::string>& messages);
    static void PostAppsFlyerData3(const std::string& name, const std::map<std::string, std::string>& messages);
    static void PostAppsFlyerRecharge(const std::string& eventName, const std::string& key, const std::string& value);
    static void SetAppsFlyerUserID(const std::string& id);

    static void PostGASSOEvent(const std::string& eventAction, const std::string& eventTag, int64_t eventVal) {}
    static void PostGABundleEvent(const std::string& bundlename, const std::string& tag) {}
    static void PostGAEvent(const std::string& eventCategory, const std::string& eventAction,
                            const std::string& eventLabel, int64_t value) {}
    static void PostGAScreen(const std::string& name) {}
    static void PostGAPayment(const std::string& transID, const std::string& sku, double price) {}
    static void PostGAPaymentEx(const std::string& transID, const std::string& category, const std::string& sku,
                                double price) {}
    static void PostGATiming(const std::string& timingCategory, int64_t timingInterval,
                             const std::string& timingName) {}
    static void PostGASocial(const std::string& socialNetwork, const std::string& socialAction,
                             const std::string& socialTarget) {}
    static void PostAdwroksEventConversion(const std::string& convId, const std::string& eventlable,
                                           const std::string& eventVal, int32_t repeat) {}
    static void PostAdworkdsRemarketConversion(const std::string& convId, const std::string& extData) {}

private:
    // Private because the other members are static and callers need no instance.
    Tracker() = default;
    static void initializeGA() {}
};
