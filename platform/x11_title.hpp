// SPDX-License-Identifier: MIT
// The window's title on X11, as UTF-8 in both of the window's names.
#pragma once

#include <SDL.h>

namespace flyswarm {

// False when `window` is not shown by X11: SDL's own title call then. SDL converts a title
// through the C library's locale, which this program leaves at "C": beyond ASCII it keeps the
// first UTF-8 name (what window managers show) and leaks the converted text at every change.
bool set_x11_title(SDL_Window* window, const char* utf8);

} // namespace flyswarm
