// SPDX-License-Identifier: MIT
#include "platform/wm_fit.hpp"

#include "platform/graphics.hpp"

namespace flyswarm {

// Centres the picture in the desktop area left inside the frame; fit_to_frame, polled until it
// zeroes the deadline, recomputes that rectangle with the real borders and only ever shrinks the
// window.
picture_rect window_area(int top, int left, int bottom, int right) {
    SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }
    const picture_rect size =
        fit_picture(usable.w - left - right, usable.h - top - bottom, SCREEN_WIDTH, SCREEN_HEIGHT);
    // With 1920x1080 usable at 0,0 and a 30-pixel title bar, a 1280x960 picture lands at x 320, y
    // 30 + 90 / 2 = 75.
    return picture_rect{usable.x + left + (usable.w - left - right - size.w) / 2,
                        usable.y + top + (usable.h - top - bottom - size.h) / 2, size.w, size.h};
}

void fit_to_frame(SDL_Window* window, std::uint64_t& deadline, std::uint64_t now) {
    int top = 0, left = 0, bottom = 0, right = 0;
    // All-zero borders count as not known yet, so polling goes on until the deadline.
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0 ||
        top + left + bottom + right == 0) {
        if (now >= deadline) {
            deadline = 0;
        }
        return;
    }
    deadline = 0;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const picture_rect framed = window_area(top, left, bottom, right);
    if (framed.w < width || framed.h < height) {
        SDL_SetWindowSize(window, framed.w, framed.h);
        SDL_SetWindowPosition(window, framed.x, framed.y);
    }
}

} // namespace flyswarm
