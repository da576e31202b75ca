// SPDX-License-Identifier: MIT
// The window's size on the desktop: the largest whole multiple of the picture whose window,
// with the window manager's frame around it, fits the usable area.
#pragma once

#include "platform/present.hpp"

#include <SDL.h>

#include <cstdint>

namespace flyswarm {

// Where the window goes, for a frame of these widths around it (all 0 before it is known).
picture_rect window_area(int top, int left, int bottom, int right);

// The window manager's frame becomes known a little after the window is mapped; a window that
// does not fit with it is made smaller by a step of scale (a title bar would push the bottom
// rows off the screen). Looked at from the poll until `deadline` (monotonic ns), which becomes
// 0 once the frame is known or the time is up (no window manager, or one that draws none).
void fit_to_frame(SDL_Window* window, std::uint64_t& deadline, std::uint64_t now);

} // namespace flyswarm
