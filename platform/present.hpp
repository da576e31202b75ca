// SPDX-License-Identifier: MIT
// How the picture goes out, for every back end and file writer alike: where it lands in an
// area, what changed since it was last shown, and its rows scaled by pixel replication,
// through the palette or as colour indices. Nothing here speaks to a display or a file.
#pragma once

#include <cstdint>

namespace flyswarm {

struct picture_rect {
    int x, y, w, h;
};

// Where a `width` x `height` picture lands, centred, in an area of `area_w` x `area_h`: the
// largest whole multiple that fits, so that every pixel stays square and sharp; below one, the
// largest rectangle of the picture's shape that fits, at least 1 x 1.
picture_rect fit_picture(int area_w, int area_h, int width, int height);

// The same on a page, in device pixels, for an area of `area_w` x `area_h` device pixels at
// `ratio` device pixels to a CSS pixel: the largest whole multiple when it is two or more, or
// one where a CSS pixel is a device pixel (so every stroke is as wide as every other); where
// no such multiple fits (a phone at 3 device pixels to one) the largest rectangle of the
// picture's shape, pixelated.
picture_rect fit_picture_on_page(int area_w, int area_h, double ratio, int width, int height);

// The smallest box of pixels (inclusive) in which two pictures differ; x1 < x0 when none.
struct pixel_box {
    int x0, y0, x1, y1;
};

inline bool box_empty(const pixel_box& box) {
    return box.x1 < box.x0;
}

// The box in which `now` differs from `before`, both `height` rows of `width` colour indices.
pixel_box changed_box(const std::uint8_t* before, const std::uint8_t* now, int width, int height);

// Scaling `source` pixels to `size` by nearest neighbour: the source pixel that target pixel
// `t` shows, and the first target pixel that shows source pixel `s` (s == source gives size).
// For a whole multiple each source pixel is shown size / source times.
inline int source_pixel(int t, int size, int source) {
    return static_cast<int>(static_cast<std::int64_t>(t) * source / size);
}

inline int first_target_pixel(int s, int size, int source) {
    return static_cast<int>((static_cast<std::int64_t>(s) * size + source - 1) / source);
}

// The target pixels `t0` ... `t1` of a row of `source` colour indices scaled to `size` pixels,
// into out[0 ... t1 - t0]: as colour indices (0 ... 15), or each through `colours`, the
// palette as the target stores its 16 colours.
void replicate_row(const std::uint8_t* row, int source, int size, int t0, int t1,
                   std::uint8_t* out);
void palette_row(const std::uint8_t* row, int source, int size, int t0, int t1,
                 const std::uint32_t colours[16], std::uint32_t* out);

// The palette's 16 colours as four bytes in memory, red, green, blue and an opaque alpha, each
// in one 32-bit value (for a canvas's RGBA pixels).
void rgba_colours(std::uint32_t colours[16]);

} // namespace flyswarm
