/*
 * Answers both log-in calls on the spot, before they return, with an empty first text. The
 * signature variant adds the JSON of a default record as its second text, built at first use and
 * shared by later calls.
 */
#include "host/platform/SocialNetworkConnector_Split.h"

#include "engine/core/Debug.h"

#include <nlohmann/json.hpp>

// ordered_json keeps the order of the assignments below; the plain json type would sort the keys
// by name.
std::string SocialNetworkConnector_Split::GameCenterVerificationSignature::ToJson() const {
    nlohmann::ordered_json j;
    j["PublicKeyUrl"] = PublicKeyUrl;
    j["Signature"] = Signature;
    j["Salt"] = Salt;
    j["Timestamp"] = Timestamp;
    j["Error"] = Error;
    j["PlayerId"] = PlayerId;
    j["TeamPlayerId"] = TeamPlayerId;
    j["GamePlayerId"] = GamePlayerId;
    return j.dump();
}

// The local static is built once, even with concurrent first calls, and the returned reference
// stays valid between calls.
const std::string& SocialNetworkConnector_Split::_EMPTY_DATA() {
    static const std::string data = GameCenterVerificationSignature{}.ToJson();
    return data;
}

void SocialNetworkConnector_Split::LoginGameCenter(ZorvaHot::Callback<std::string> resultCallback) {
    if (resultCallback) resultCallback("");
}

void SocialNetworkConnector_Split::LoginGameCenterWithVerificationSignature(
    ZorvaHot::Callback2<std::string, std::string> resultCallback, bool useFetchApi) {
    engine::Debug::Log(std::string("LoginGameCenterWithVerificationSignature 0 useFetchApi = ") +
                       (useFetchApi ? "True" : "False"));
    if (!resultCallback) {
        engine::Debug::Log("LoginGameCenterWithVerificationSignature 1");
        return;
    }
    engine::Debug::Log("LoginGameCenterWithVerificationSignature 8");
    resultCallback("", _EMPTY_DATA());
}
