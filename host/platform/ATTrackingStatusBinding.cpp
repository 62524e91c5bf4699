/*
 * Publishes the fixed status through the host API, then logs what the bound getter, or the
 * default, returns.
 */
#include "host/platform/ATTrackingStatusBinding.h"

#include "engine/core/Debug.h"
#include "host/bridge/GlobalBridge.h"

void ATTrackingStatusBinding::RefreshAttStatus(bool request) {
    GlobalBridge::SetBaseDefine_AttStatus(AuthorizationTrackingStatus::RESTRICTED);
    engine::Debug::Log("BaseDefine.AttStatus = " + ToString(GlobalBridge::BaseDefine_AttStatus()));
}
