// Game Center log-ins: not available on this platform, they always report failure.
#pragma once

#include "base/Callback.h"

#include <cstdint>
#include <string>

class SocialNetworkConnector_Split {
public:
    struct GameCenterVerificationSignature {
        std::string PublicKeyUrl;
        std::string Signature;
        std::string Salt;
        uint64_t Timestamp = 0;
        std::string Error;
        std::string PlayerId;
        std::string TeamPlayerId;
        std::string GamePlayerId;

        // Compact JSON, fields in declaration order.
        std::string ToJson() const;
    };

    // Calls back with the empty text.
    static void LoginGameCenter(ZorvaHot::Callback<std::string> resultCallback);
    // Calls back with the empty text and the JSON of an empty signature record.
    static void LoginGameCenterWithVerificationSignature(ZorvaHot::Callback2<std::string, std::string> resultCallback,
                                                         bool useFetchApi);
    static bool IsLoggin() { return false; }

private:
    static const std::string& _EMPTY_DATA();
};
