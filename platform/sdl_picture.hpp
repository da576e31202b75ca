// SPDX-License-Identifier: MIT
// The picture in the window's own surface: converted through the palette and scaled by pixel
// replication straight into it, only the part that changed since it was last painted.
#pragma once

#include "platform/graphics.hpp"
#include "platform/present.hpp"

#include <SDL.h>

#include <cstdint>

namespace flyswarm {

struct window_picture {
    SDL_Surface* surface; // the window's own; replaced after every change of size
    SDL_Surface* staging; // a 32-bit picture, for a window whose surface is not 32-bit
    bool stale;           // the surface must be fetched and laid out again
    bool whole;           // the whole picture is to be painted and sent
    picture_rect at;      // where the picture lands in the window
    std::uint32_t colours[16];
    std::uint8_t shown[SCREEN_HEIGHT * SCREEN_WIDTH]; // the screen as last painted
};

// Lays the picture out in `surface`, the window's surface fetched anew, and clears the
// letterbox around it. False, with the picture left stale, when there is no surface (SDL gives
// none when it cannot make one) or no staging picture could be made.
bool lay_out(window_picture& picture, SDL_Surface* surface);

// Paints what changed since the last paint (everything after a lay-out) and gives the part of
// the window to send to the display; empty (w 0) when nothing changed.
struct painted {
    SDL_Rect part;
    bool whole;
};
painted paint_changes(window_picture& picture);

void free_picture(window_picture& picture);

} // namespace flyswarm
