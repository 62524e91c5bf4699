// The queries the launcher sends to its SSO servers.
#pragma once

#include <string>

namespace ZorvaHybrid {

class HttpServerApis {
public:
    // "ssoGetServerList?v=..&ch=..&au_k=..&dev_id=..&bd_t=.." and "&media_source=.." when the attribution
    // conversion text is not empty. Raises what the identity store's device-id lookup raises.
    static std::string SSOGetServerList();
};

} // namespace ZorvaHybrid
