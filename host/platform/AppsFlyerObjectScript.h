// The attribution component: starts the attribution SDK with the stored consent when it is made, stops it
// when destroyed, and turns a non-organic conversion into the conversion record.
//
// Main thread only. The launcher puts it on the object "AppsFlyerObject", which survives scene loads.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/sdk/AttributionSdk.h"

#include <cstdint>
#include <optional>
#include <string>

class AppsFlyerObjectScript : public engine::Behaviour, public engine::sdk::IConversionDataReceiver {
public:
    // The conversion record; its JSON uses the field names as keys, in this order.
    struct AppsFlyerJsonData {
        std::string af_status;
        std::string media_source;
        std::string zorva_u_id;
        int32_t act = 0;
        int32_t err = 0;
        std::string ext;
        std::string appsflyerId;

        // Compact JSON, fields in declaration order.
        std::string ToJson() const;
        // Fields matched by name, missing ones left empty or 0. Raises engine::ArgumentException when the
        // text is empty or not a JSON object.
        static AppsFlyerJsonData FromJson(const std::string& json);
    };

    // The JSON of the last conversion record made in this process; none until a non-organic conversion.
    static inline std::optional<std::string> appsFlyerConversionData;

    // The SDK's callbacks.
    void onConversionDataSuccess(const std::string& conversionData) override;
    void onConversionDataFail(const std::string& error) override;
    void onAppOpenAttribution(const std::string& attributionData) override;
    void onAppOpenAttributionFailure(const std::string& error) override;

protected:
    void Awake() override;
    void OnDestroy() override;
};
