// The window back end: SDL2 shows the framebuffer in a window and delivers the keys.
#pragma once

#include "platform/graphics.hpp"

namespace flyswarm {

// Detects a real display (X11, Wayland or KMS/DRM; SDL_VIDEODRIVER, when set, wins), opens a
// window at the largest integer scale that fits the desktop and, from the keyboard test, reads
// its events about every millisecond and presents the picture about 60 times a second.
extern const graphics_backend WINDOW;

} // namespace flyswarm
