/*
 * Keeps one process-wide depth-direction flag that callers read and tests can switch.
 */
#include "engine/render/SystemInfo.h"

namespace engine::render {
namespace {
bool g_reversedZ = false;
}

bool SystemInfo::usesReversedZBuffer() {
    return g_reversedZ;
}

void SystemInfo::SetUsesReversedZBuffer(bool value) {
    g_reversedZ = value;
}

} // namespace engine::render
