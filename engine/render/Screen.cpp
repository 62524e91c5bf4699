/*
 * Keeps one process-wide screen size, which SetResolution overwrites as given, without a range
 * check.
 */
#include "engine/render/Screen.h"

namespace engine::render {
namespace {
int g_width = 1920;
int g_height = 1080;
} // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::SetResolution(int width, int height) {
    g_width = width;
    g_height = height;
}

} // namespace engine::render
