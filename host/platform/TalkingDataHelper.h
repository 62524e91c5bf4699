// Hooks of a second analytics vendor; accepted and ignored on this platform.
#pragma once

#include <cstdint>
#include <string>

// Accepts analytics calls and drops them: the bodies are empty, so a call evaluates its arguments
// and does nothing else. No state is kept, so the hooks may be called in any order and as often as
// wanted.
class TalkingDataHelper {
public:
    // The hooks are static, so callers need no object.
    TalkingDataHelper() = default;
    static void OnRegister(const std::string& userId) {}
    static void OnLogin(const std::string& userId) {}
    static void OnPlay(const std::string& userId, const std::string& orderId, int32_t amount,
                       const std::string& currency, const std::string& payType) {}
    static void TalkingData_OnCustEvent1() {}
    static void TalkingData_OnCustEvent2() {}
    static void TalkingData_OnCustEvent3() {}
    static void TalkingData_OnCustEvent4() {}
    static void TalkingData_OnCustEvent5() {}
    static void TalkingData_OnCustEvent6() {}
    static void TalkingData_OnCustEvent7() {}
    static void TalkingData_OnCustEvent8() {}
    static void TalkingData_OnCustEvent9() {}
    static void TalkingData_OnCustEvent10() {}
};
