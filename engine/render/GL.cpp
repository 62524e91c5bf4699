/*
 * Keeps the culling switch as one process-wide flag that holds until set again.
 */
#include "engine/render/GL.h"

namespace engine::render {
namespace {
bool g_invertCulling = false;
} // namespace

bool GL::invertCulling() { return g_invertCulling; }
void GL::SetInvertCulling(bool value) { g_invertCulling = value; }

} // namespace engine::render
