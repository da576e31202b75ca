// SPDX-License-Identifier: MIT
#include "platform/sdl_picture.hpp"

#include <cstring>

namespace flyswarm {

namespace {

// Turns the palette-indexed framebuffer into scaled pixels for the window, redrawing only the box
// that differs from the copy kept in `shown`. lay_out must succeed before paint_changes, because
// it sets the surface, the placement and the colour values that painting relies on. Each paint
// then takes the changed box, converts it into the window surface or the staging picture, and
// returns the window rectangle to send. The `stale` flag asks the caller for a new lay-out, while
// `whole` makes the next paint ignore the comparison.
void map_colours(std::uint32_t colours[16], const SDL_PixelFormat* format) {
    for (int i = 0; i < 16; ++i) {
        colours[i] = SDL_MapRGB(format, PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]);
    }
}

// Converts the screen box into the 32-bit target at (left, top), and gives the picture's
// rectangle that it covers. Rows that come from the same screen row are copied from the first
// of them.
SDL_Rect convert(const window_picture& picture, SDL_Surface* target, int left, int top,
                 const pixel_box& box) {
    const std::uint8_t* screen = framebuffer_rows();
    const picture_rect& at = picture.at;
    const int x0 = first_target_pixel(box.x0, at.w, SCREEN_WIDTH);
    // The box ends are inclusive: a column's last copy lies just before the next column's first.
    // At double width, column 3 alone covers target pixels 6 to 7.
    const int x1 = first_target_pixel(box.x1 + 1, at.w, SCREEN_WIDTH) - 1;
    const int y0 = first_target_pixel(box.y0, at.h, SCREEN_HEIGHT);
    const int y1 = first_target_pixel(box.y1 + 1, at.h, SCREEN_HEIGHT) - 1;
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0 + 1) * 4;
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const std::uint32_t* previous = nullptr;
    int previous_source = -1;
    for (int y = y0; y <= y1; ++y) {
        // The pitch counts bytes, so the row offset is added before the cast, and `left` counts
        // pixels after it.
        auto* out = reinterpret_cast<std::uint32_t*>(base + (top + y) * target->pitch) + left;
        const int source_row = source_pixel(y, at.h, SCREEN_HEIGHT);
        // The initial -1 matches no screen row, so `previous` is set before it is first read.
        if (source_row == previous_source) {
            std::memcpy(out + x0, previous + x0, row_bytes);
            continue;
        }
        palette_row(screen + source_row * SCREEN_WIDTH, SCREEN_WIDTH, at.w, x0, x1, picture.colours,
                    out + x0);
        previous = out;
        previous_source = source_row;
    }
    return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The part of the screen that differs from what was painted, taken into the copy of it.
pixel_box take_changes(window_picture& picture) {
    const std::uint8_t* screen = framebuffer_rows();
    const pixel_box box = changed_box(picture.shown, screen, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!box_empty(box)) {
        const std::size_t first = static_cast<std::size_t>(box.y0) * SCREEN_WIDTH;
        const std::size_t rows = static_cast<std::size_t>(box.y1 - box.y0 + 1);
        // Whole rows are copied, though the box may be narrower: outside it the columns are
        // already equal.
        std::memcpy(picture.shown + first, screen + first, rows * SCREEN_WIDTH);
    }
    return box;
}

} // namespace

bool lay_out(window_picture& picture, SDL_Surface* surface) {
    picture.surface = surface;
    if (surface == nullptr) {
        picture.stale = true;
        return false;
    }
    picture.at = fit_picture(surface->w, surface->h, SCREEN_WIDTH, SCREEN_HEIGHT);
    map_colours(picture.colours, surface->format);
    // The staging picture has the size of the fitted picture, so each lay-out discards the old
    // one.
    if (picture.staging != nullptr) {
        SDL_FreeSurface(picture.staging);
        picture.staging = nullptr;
    }
    if (surface->format->BytesPerPixel != 4) {
        picture.staging = SDL_CreateRGBSurfaceWithFormat(0, picture.at.w, picture.at.h, 32,
                                                         SDL_PIXELFORMAT_XRGB8888);
        if (picture.staging == nullptr) {
            picture.stale = true;
            return false;
        }
        // Pixels now go to the staging picture, so the colours must follow its format; the blit
        // converts them to the window's.
        map_colours(picture.colours, picture.staging->format);
    }
    // The letterbox around the picture.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    picture.stale = false;
    picture.whole = true;
    return true;
}

painted paint_changes(window_picture& picture) {
    const bool whole = picture.whole;
    // Taken even when everything is to be painted, so that `shown` matches the screen for the next
    // comparison.
    pixel_box box = take_changes(picture);
    if (whole) {
        box = pixel_box{0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
    }
    if (box_empty(box)) {
        return painted{SDL_Rect{0, 0, 0, 0}, false}; // nothing changed: no call to the display
    }
    SDL_Surface* target = picture.staging != nullptr ? picture.staging : picture.surface;
    const int left = picture.staging != nullptr ? 0 : picture.at.x;
    const int top = picture.staging != nullptr ? 0 : picture.at.y;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        picture.stale = true; // the changes are taken: paint everything once it can be locked
        return painted{SDL_Rect{0, 0, 0, 0}, false};
    }
    const SDL_Rect part = convert(picture, target, left, top, box);
    // Unlocking comes before the blit, since SDL does not blit from a locked surface.
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    // From picture to window coordinates: a part at (8, 6) in a picture placed at (40, 20) lands
    // at (48, 26).
    SDL_Rect in_window{picture.at.x + part.x, picture.at.y + part.y, part.w, part.h};
    if (picture.staging != nullptr) {
        SDL_BlitSurface(picture.staging, &part, picture.surface, &in_window);
    }
    // Cleared only here, so a paint that could not lock its target still owes the whole picture.
    picture.whole = false;
    return painted{in_window, whole};
}

// Only the staging picture is freed; the surface belongs to the window, so its pointer is just
// dropped. Clearing both makes a second call harmless.
void free_picture(window_picture& picture) {
    if (picture.staging != nullptr) {
        SDL_FreeSurface(picture.staging);
    }
    picture.staging = nullptr;
    picture.surface = nullptr;
    picture.stale = true;
}

} // namespace flyswarm
