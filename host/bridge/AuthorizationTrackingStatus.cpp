/*
 * Gives a tracking status as text, by enumerator name where there is one.
 */
#include "host/bridge/AuthorizationTrackingStatus.h"

std::string ToString(AuthorizationTrackingStatus status) {
    switch (status) {
    case AuthorizationTrackingStatus::NOT_DETERMINED: return "NOT_DETERMINED";
    case AuthorizationTrackingStatus::RESTRICTED: return "RESTRICTED";
    case AuthorizationTrackingStatus::DENIED: return "DENIED";
    case AuthorizationTrackingStatus::AUTHORIZED: return "AUTHORIZED";
    }
    // Reached only by a value cast from outside the enumeration: 7 gives "7".
    return std::to_string(static_cast<int32_t>(status));
}
