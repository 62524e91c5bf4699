// A request factory of the platform's web-request interface: Create gives the platform's own request.
#pragma once

#include "engine/net/HttpRequest.h"

#include <memory>
#include <string>

namespace ZorvaHot::Network {

class HttpRequestCreator {
public:
    // A GET request for `uri`, not yet started.
    std::shared_ptr<engine::HttpRequest> Create(const std::string& uri) const {
        return std::make_shared<engine::HttpRequest>("GET", uri);
    }
};

} // namespace ZorvaHot::Network
