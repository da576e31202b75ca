// SPDX-License-Identifier: MIT
#include "platform/x11_title.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <initializer_list>

namespace flyswarm {

// Writes the title straight to the X server as window properties, and returns false with nothing
// changed when the window is not on X11.
bool set_x11_title(SDL_Window* window, const char* utf8) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads this version to know the struct's layout, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    static Atom net_name = None, utf8_string = None;
    if (net_name == None) {
        net_name = XInternAtom(display, "_NET_WM_NAME", False);
        utf8_string = XInternAtom(display, "UTF8_STRING", False);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    const auto size = static_cast<int>(std::strlen(utf8));
    for (const Atom name : {net_name, Atom{XA_WM_NAME}}) {
        XChangeProperty(display, info.info.x11.window, name, utf8_string, 8, PropModeReplace, bytes,
                        size);
    }
    // Xlib buffers requests; without the flush the new title could wait for some later call.
    XFlush(display);
    return true;
}

} // namespace flyswarm
