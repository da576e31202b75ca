// SPDX-License-Identifier: MIT
// Key presses read raw from X11, for the keys that SDL sends no event for, and the server's
// modifier map that says which key codes are modifiers whatever their symbols.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace flyswarm {

struct x11_modifiers {
    bool code[256]; // the key codes in the server's modifier map
};

// Reads the map of the server that shows `window` (nothing on another driver). Called when the
// window opens; is_x_keystroke reads it again whenever the server says that it changed.
void read_modifier_map(x11_modifiers& modifiers, SDL_Window* window);

// Whether a raw X11 event is a key press that counts as a keystroke: SDL sends no key event
// for a key it has no scancode for (the euro sign on a spare key code, Compose, dead keys, an
// on-screen keyboard's keys). A key code with no symbol (already mapped back) counts too,
// unless the server counts it as a modifier.
bool is_x_keystroke(x11_modifiers& modifiers, const SDL_SysWMmsg* message);

} // namespace flyswarm
