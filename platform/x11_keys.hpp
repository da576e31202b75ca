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

// What a raw X11 event is. SDL sends no key event for a key it has no scancode for (the euro
// sign on a spare key code, Compose, dead keys, an on-screen keyboard's keys): such a press is
// a KEYSTROKE too, also for a key code with no symbol (already mapped back). A key code that
// the server counts as a modifier is a MODIFIER whatever its symbol, also one that SDL takes
// for an ordinary key (Menu, put in the Shift row); SDL queues its key event for the press, if
// it makes one, right after the raw one.
enum class raw_key { NONE, KEYSTROKE, MODIFIER };
raw_key raw_key_of(x11_modifiers& modifiers, const SDL_SysWMmsg* message);

} // namespace flyswarm
