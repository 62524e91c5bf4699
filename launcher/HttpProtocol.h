// The constants of the SSO protocol: query keys, reply fields and the error codes.
#pragma once

namespace ZorvaHybrid {

// Holds compile-time text and number constants with no state, so the class is never needed as an
// object. HttpServerApis::SSOGetServerList takes its api name and its query keys from here and
// hands them to HttpRequestBuilder. The values are what goes into the request text, so changing
// one changes the request, while renaming a constant does not.
class HttpProtocol {
public:
    // Goes in front of the "?" as the api name; it is not a key of a pair.
    static constexpr const char* ssoGetServerList = "ssoGetServerList";
    static constexpr const char* AuthKey = "au_k";
    // Not among the keys that SSOGetServerList sends.
    static constexpr const char* ManifestMD5 = "md5";
    static constexpr const char* ClientVersion = "v";
    static constexpr const char* BundleType = "bd_t";
    static constexpr const char* ChannelName = "ch";
    static constexpr const char* DeviceID = "dev_id";
    static constexpr const char* DeviceID2 = "dev_id2";
    static constexpr const char* RoleIndex = "rl_in";
    static constexpr const char* UserId = "uid";
    static constexpr const char* GameServerUrl = "s_url";
    static constexpr const char* OfflineServerUrl = "s_h_url";
    static constexpr const char* ResourceCDNUrl = "bd_url";
    static constexpr const char* ManifestData = "mf_d";
    static constexpr const char* UploadIcon = "up_icon";
    static constexpr const char* DownloadIcon = "down_icon";
    static constexpr const char* extraData = "ext0";
    static constexpr const char* success = "succ";
    static constexpr const char* error = "err";
    static constexpr const char* errorTime = "err_t";
    static constexpr const char* IOS_IDFA = "idfa";
    // The one key of SSOGetServerList that depends on a condition: it is left out while there is
    // no conversion text.
    static constexpr const char* MediaSource = "media_source";
    static constexpr const char* clientDownloadUrl = "c_d_url";
    // Only the server-closed code is acted on.
    static constexpr int ErrorServerClosed = 214;
    static constexpr int ErrorServerVantuClosed = 215;
    static constexpr int ErrorMustUpgrade = 203;
};

} // namespace ZorvaHybrid
