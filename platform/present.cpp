// SPDX-License-Identifier: MIT
#include "platform/present.hpp"

#include "platform/graphics.hpp"

#include <algorithm>
#include <cstring>

namespace flyswarm {

namespace {

// Walks the target pixels t0 ... t1 with the source pixel each shows, without a division per
// pixel: `put(i, s)` for the i-th target pixel and its source pixel s.
template <typename Put>
void scale_row(int source, int size, int t0, int t1, Put put) {
    // Keeps s and rest as the quotient and remainder of t * source / size, so s matches
    // source_pixel at each step. For 3 pixels scaled to 5, rest runs 0, 3, 1, 4, 2 and s runs 0,
    // 0, 1, 1, 2.
    const auto step = static_cast<std::int64_t>(source);
    std::int64_t numerator = static_cast<std::int64_t>(t0) * step;
    int s = static_cast<int>(numerator / size);
    std::int64_t rest = numerator % size;
    for (int t = t0; t <= t1; ++t) {
        put(t - t0, s);
        rest += step;
        // A loop, since shrinking can pass several source pixels in one step: 640 to 320 subtracts
        // twice and skips every other pixel.
        while (rest >= size) {
            rest -= size;
            ++s;
        }
    }
}

} // namespace

picture_rect fit_picture(int area_w, int area_h, int width, int height) {
    // Integer division gives 0 when the area is smaller than the picture either way. For 640 x 480
    // in 1920 x 1080 it is min(3, 2) = 2: 1280 x 960 at (320, 60).
    const int scale = std::min(area_w / width, area_h / height);
    int w = width * scale;
    int h = height * scale;
    if (scale < 1) {
        w = std::min(area_w, area_h * width / height);
        h = std::min(area_h, area_w * height / width);
    }
    // The divisions above can round down to nothing: a 1 x 300 area gives h = 1 * 480 / 640 = 0.
    w = std::max(w, 1);
    h = std::max(h, 1);
    return picture_rect{(area_w - w) / 2, (area_h - h) / 2, w, h};
}

picture_rect fit_picture_on_page(int area_w, int area_h, double ratio, int width, int height) {
    const int scale = std::min(area_w / width, area_h / height);
    // A single multiple at a higher ratio falls through to fill the area: 1170 x 2000 at ratio 3
    // gives 1170 x 877, not 640 x 480.
    if (scale >= 2 || (scale == 1 && ratio <= 1.0)) {
        return fit_picture(area_w, area_h, width, height);
    }
    const int w = std::max(1, std::min(area_w, area_h * width / height));
    const int h = std::max(1, std::min(area_h, area_w * height / width));
    return picture_rect{(area_w - w) / 2, (area_h - h) / 2, w, h};
}

pixel_box changed_box(const std::uint8_t* before, const std::uint8_t* now, int width, int height) {
    // Inverted start: the first differing row replaces every bound, and with no difference x1
    // stays below x0, which box_empty tests.
    pixel_box box{width, height, -1, -1};
    const auto row_bytes = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* was = before + static_cast<std::size_t>(y) * row_bytes;
        const std::uint8_t* is = now + static_cast<std::size_t>(y) * row_bytes;
        if (std::memcmp(was, is, row_bytes) == 0) {
            continue;
        }
        // Neither scan needs a bound, because memcmp has just shown that the row holds a differing
        // byte.
        int first = 0;
        while (was[first] == is[first]) {
            ++first;
        }
        int last = width - 1;
        while (was[last] == is[last]) {
            --last;
        }
        box = pixel_box{std::min(box.x0, first), std::min(box.y0, y), std::max(box.x1, last), y};
    }
    return box;
}

void replicate_row(const std::uint8_t* row, int source, int size, int t0, int t1,
                   std::uint8_t* out) {
    scale_row(source, size, t0, t1,
              [&](int i, int s) { out[i] = static_cast<std::uint8_t>(row[s] & 15); });
}

void palette_row(const std::uint8_t* row, int source, int size, int t0, int t1,
                 const std::uint32_t colours[16], std::uint32_t* out) {
    scale_row(source, size, t0, t1, [&](int i, int s) { out[i] = colours[row[s] & 15]; });
}

void rgba_colours(std::uint32_t colours[16]) {
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t bytes[4] = {PALETTE[i][0], PALETTE[i][1], PALETTE[i][2], 255};
        // Copying bytes, not shifting, keeps red first in memory whatever the machine's byte
        // order.
        std::memcpy(&colours[i], bytes, 4);
    }
}

} // namespace flyswarm
