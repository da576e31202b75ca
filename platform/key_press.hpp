// SPDX-License-Identifier: MIT
// A key press as the keyboard names it, with no meaning attached: the window delivers it, and
// whoever listens gives it its meaning.
#pragma once

#include <cstdint>

namespace flyswarm {

// The keys that type no character, by what they are; every other such key is OTHER.
enum class key_name : std::uint8_t {
    CHARACTER, // a key that types a character: see key_press::character
    ESCAPE,
    ENTER,
    TAB,
    BACKSPACE,
    LEFT,
    RIGHT,
    UP,
    DOWN,
    OTHER
};

struct key_press {
    key_name name;
    // For a CHARACTER key, the character that the keyboard's layout puts on it without Shift
    // ('r' for r and R, '=' for the key of = and +, ' ' for the space bar); 0 otherwise.
    char32_t character;
    bool keypad; // a key of the numeric keypad ('.', '+', '-', '0' to '9', ...)
};

} // namespace flyswarm
