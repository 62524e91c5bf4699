// The tracking-authorisation status that the host API's tracking status holds.
#pragma once

#include <cstdint>
#include <string>

enum class AuthorizationTrackingStatus : int32_t {
    NOT_DETERMINED = 0,
    RESTRICTED = 1,
    DENIED = 2,
    AUTHORIZED = 3,
};

// The value's name ("RESTRICTED"), or its number for a value outside the enumeration.
std::string ToString(AuthorizationTrackingStatus status);
