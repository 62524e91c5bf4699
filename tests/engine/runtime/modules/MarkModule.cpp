// A code module for the runtime and load tests: its entry writes "module mark: " and its own mark to the
// engine log, so a test sees which modules ran, how often and in which order.
#include "engine/core/Debug.h"

#ifndef ZORVA_MODULE_MARK
#error "ZORVA_MODULE_MARK names the module"
#endif

extern "C" __attribute__((visibility("default"))) void zorva_module_entry() {
    engine::Debug::Log("module mark: " ZORVA_MODULE_MARK);
}
