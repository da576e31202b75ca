// SPDX-License-Identifier: MIT
// SDL's key events in the platform's own words.
#pragma once

#include "platform/key_press.hpp"

#include <SDL.h>

namespace flyswarm {

// Modifiers and lock keys pressed alone are no keystroke.
bool is_keystroke(SDL_Scancode key);

// The key as the keyboard names it: SDL names a key by the character that the layout puts on
// it without Shift (its symbol is that character's code), or by a code of its own for the keys
// that type none.
key_press key_of(const SDL_Keysym& key);

} // namespace flyswarm
