/*
 * Assembles the server-list query from the runtime data, the base definitions and the attribution
 * text, each read anew at the call. The order of the AddURlParam calls is the order of the pairs
 * in the result.
 */
#include "launcher/HttpServerApis.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "host/platform/AppsFlyerObjectScript.h"
#include "launcher/HttpProtocol.h"
#include "launcher/HttpRequestBuilder.h"

namespace ZorvaHybrid {

std::string HttpServerApis::SSOGetServerList() {
    HttpRequestBuilder builder(HttpProtocol::ssoGetServerList);
    builder.AddURlParam(HttpProtocol::ClientVersion, RuntimeData::Version());
    builder.AddURlParam(HttpProtocol::ChannelName, RuntimeData::Channel());
    builder.AddURlParam(HttpProtocol::AuthKey, BaseDefine::GetAuthKey());
    builder.AddURlParam(HttpProtocol::DeviceID, BaseDefine::GetDeviceId());
    builder.AddURlParam(HttpProtocol::BundleType, std::to_string(BaseDefine::GetServerPlatformType()));
    const auto& conversion = AppsFlyerObjectScript::appsFlyerConversionData;
    // Checks for empty text too, because the builder drops only a missing value and would write
    // "media_source=" for an empty one.
    if (conversion && !conversion->empty()) builder.AddURlParam(HttpProtocol::MediaSource, *conversion);
    return builder.GetUrlParam();
}

} // namespace ZorvaHybrid
