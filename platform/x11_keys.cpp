// SPDX-License-Identifier: MIT
#include "platform/x11_keys.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <iterator>

namespace flyswarm {

namespace {

// The key codes that the X server counts as modifiers, whatever their symbols: some have none
// at the first level (Hyper_L, Meta_L and Super_L on spare codes of the default map). Every
// row of the map, Shift's first.
void read_map(x11_modifiers& modifiers, Display* display) {
    std::fill(std::begin(modifiers.code), std::end(modifiers.code), false);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return;
    }
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        modifiers.code[map->modifiermap[i]] = map->modifiermap[i] != 0;
    }
    XFreeModifiermap(map);
}

} // namespace

void read_modifier_map(x11_modifiers& modifiers, SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        read_map(modifiers, info.info.x11.display);
    }
}

raw_key raw_key_of(x11_modifiers& modifiers, const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) {
        return raw_key::NONE;
    }
    XEvent event = message->msg.x11.event;
    if (event.type == MappingNotify && event.xmapping.request == MappingModifier) {
        read_map(modifiers, event.xmapping.display);
        return raw_key::NONE;
    }
    if (event.type != KeyPress) {
        return raw_key::NONE;
    }
    const KeySym symbol = XLookupKeysym(&event.xkey, 0);
    const bool modifier = IsModifierKey(symbol) || symbol == XK_Scroll_Lock ||
                          modifiers.code[event.xkey.keycode & 0xFF];
    return modifier ? raw_key::MODIFIER : raw_key::KEYSTROKE;
}

} // namespace flyswarm
