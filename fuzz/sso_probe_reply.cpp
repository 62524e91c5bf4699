// The SSO probe reply ("ssoGetIP"): any text parsed as SSOTester.RespondObject and printed.
#include "launcher/SSOTester.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = ZorvaHybrid::SSOTester::RespondObject::FromJson(std::string(reinterpret_cast<const char*>(data), size));
    if (reply) (void)reply->Print();
    return 0;
}
