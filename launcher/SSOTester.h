// The SSO probe's reply record, SSOTester.RespondObject (the JSON answer of "ssoGetIP").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ZorvaHybrid {

struct SSOTester {
    struct RespondObject {
        int32_t action = 0;
        bool succ = false;
        int32_t err = 0;
        int32_t err_t = 0;
        std::optional<std::string> ip;

        // "action={0} succ={1} err={2} err_t={3} ip={4}".
        std::string Print() const;
        // The reply in a JSON object text; members that are missing or of another type keep their
        // defaults. None when the text is not a JSON object.
        static std::optional<RespondObject> FromJson(const std::string& text);
    };
};

} // namespace ZorvaHybrid
