// The sample game's second code module, loaded after the first: the shop, which sets the game's payment
// switches in the host API.
#include "engine/core/Debug.h"
#include "host/bridge/GlobalBridge.h"

extern "C" __attribute__((visibility("default"))) void zorva_module_entry() {
    GlobalBridge::SetPaymentManager_UseConfirm2(true);
    GlobalBridge::SetPaymentManager_UsePay2(false);
    engine::Debug::Log("sample shop: code module loaded");
}
