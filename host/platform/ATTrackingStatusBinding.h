// The tracking-authorisation status: constant (RESTRICTED) on this platform, published through the host API.
#pragma once

#include "host/bridge/AuthorizationTrackingStatus.h"

class ATTrackingStatusBinding {
public:
    ATTrackingStatusBinding() = delete;
    static void RequestAuthorizationTracking() {}
    static AuthorizationTrackingStatus GetAuthorizationTrackingStatus() {
        return AuthorizationTrackingStatus::RESTRICTED;
    }
    // Writes RESTRICTED to GlobalBridge's tracking status, reads it back and logs what it read.
    static void RefreshAttStatus(bool request);
};
