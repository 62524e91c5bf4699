// The SSO exchange reply ("ssoGetServerList"): any text parsed as HybridStart.RespondObject and printed.
#include "launcher/HybridStart_RespondObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = ZorvaHybrid::HybridStart::RespondObject::FromJson(std::string(reinterpret_cast<const char*>(data), size));
    if (reply) (void)reply->Print();
    return 0;
}
