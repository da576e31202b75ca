// SPDX-License-Identifier: MIT
#include "platform/sdl_keys.hpp"

namespace flyswarm {

namespace {

// The keypad's keys that type a character, by their symbol.
char32_t keypad_character(SDL_Keycode symbol) {
    // SDL numbers keypad 1 to 9 in sequence with 0 after 9, so 0 needs its own case. For keypad 7
    // the offset is 6, and '1' + 6 is '7'.
    switch (symbol) {
    case SDLK_KP_0:
        return U'0';
    case SDLK_KP_1:
    case SDLK_KP_2:
    case SDLK_KP_3:
    case SDLK_KP_4:
    case SDLK_KP_5:
    case SDLK_KP_6:
    case SDLK_KP_7:
    case SDLK_KP_8:
    case SDLK_KP_9:
        return static_cast<char32_t>('1' + (symbol - SDLK_KP_1));
    case SDLK_KP_PERIOD:
        return U'.';
    case SDLK_KP_PLUS:
        return U'+';
    case SDLK_KP_MINUS:
        return U'-';
    case SDLK_KP_MULTIPLY:
        return U'*';
    case SDLK_KP_DIVIDE:
        return U'/';
    default:
        // Zero tells key_of to go on to its other cases; keypad Enter takes this way and becomes
        // ENTER.
        return 0;
    }
}

} // namespace

bool is_keystroke(SDL_Scancode key) {
    // The left and right Ctrl, Shift, Alt and GUI scancodes are contiguous, so one range covers
    // them.
    return !(key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) &&
           key != SDL_SCANCODE_CAPSLOCK && key != SDL_SCANCODE_NUMLOCKCLEAR &&
           key != SDL_SCANCODE_SCROLLLOCK && key != SDL_SCANCODE_MODE;
}

key_press key_of(const SDL_Keysym& key) {
    const SDL_Keycode symbol = key.sym;
    // Must come before the mask test below: keypad symbols carry SDLK_SCANCODE_MASK and would
    // otherwise end as OTHER.
    if (const char32_t on_keypad = keypad_character(symbol); on_keypad != 0) {
        return key_press{key_name::CHARACTER, on_keypad, true};
    }
    switch (symbol) {
    case SDLK_ESCAPE:
        return key_press{key_name::ESCAPE, 0, false};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return key_press{key_name::ENTER, 0, symbol == SDLK_KP_ENTER};
    case SDLK_TAB:
        return key_press{key_name::TAB, 0, false};
    case SDLK_BACKSPACE:
        return key_press{key_name::BACKSPACE, 0, false};
    case SDLK_LEFT:
        return key_press{key_name::LEFT, 0, false};
    case SDLK_RIGHT:
        return key_press{key_name::RIGHT, 0, false};
    case SDLK_UP:
        return key_press{key_name::UP, 0, false};
    case SDLK_DOWN:
        return key_press{key_name::DOWN, 0, false};
    default:
        break;
    }
    // SDL sets the mask bit on symbols made from a scancode, such as F1, which become OTHER.
    // Delete is 127 without that bit, so it is excluded by name; 'r' passes all three tests and is
    // its own character.
    if ((symbol & SDLK_SCANCODE_MASK) == 0 && symbol >= SDLK_SPACE && symbol != SDLK_DELETE) {
        return key_press{key_name::CHARACTER, static_cast<char32_t>(symbol), false};
    }
    return key_press{key_name::OTHER, 0, false};
}

} // namespace flyswarm
