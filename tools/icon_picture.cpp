// SPDX-License-Identifier: MIT
// Cropping, whole-multiple enlarging and drawing anew of the icon picture.
#include "tools/icon_picture.hpp"

#include "model/world.hpp"
#include "platform/graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace flyswarm {

namespace {

std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

} // namespace

icon_corner corner_around(int x, int y) {
    return icon_corner{std::clamp(x - ICON_SIDE / 2, 0, SCREEN_WIDTH - ICON_SIDE),
                       std::clamp(y - ICON_SIDE / 2, 0, SCREEN_HEIGHT - ICON_SIDE)};
}

std::vector<std::uint8_t> crop_icon(const std::uint8_t* screen, icon_corner corner) {
    std::vector<std::uint8_t> square(at(0, ICON_SIDE, ICON_SIDE));
    for (int y = 0; y < ICON_SIDE; ++y) {
        const std::uint8_t* row = screen + at(corner.x, corner.y + y, SCREEN_WIDTH);
        std::copy(row, row + ICON_SIDE,
                  square.begin() + static_cast<std::ptrdiff_t>(at(0, y, ICON_SIDE)));
    }
    return square;
}

std::vector<std::uint8_t> enlarge_icon(const std::vector<std::uint8_t>& square, int size) {
    std::vector<std::uint8_t> out;
    if (size < ICON_SIDE || size % ICON_SIDE != 0) {
        return out;
    }
    const int scale = size / ICON_SIDE;
    out.resize(at(0, size, size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            out[at(x, y, size)] = square[at(x / scale, y / scale, ICON_SIDE)];
        }
    }
    return out;
}

std::vector<std::uint8_t> draw_icon(const std::vector<std::uint8_t>& square, int dung_x, int dung_y,
                                    int size) {
    if (size == ICON_SIDE || size % ICON_SIDE != 0 || size < ICON_SIDE) {
        return size == ICON_SIDE ? square : std::vector<std::uint8_t>{};
    }
    const int scale = size / ICON_SIDE;
    // A one-pixel gutter right and below each fly keeps neighbours apart, as dots.
    const int gap = scale >= 4 ? 1 : 0;
    // The ring as the screen draws it: the pixels at about SHITRAD from the dung's centre.
    const double centre_x = (dung_x + 0.5) * scale, centre_y = (dung_y + 0.5) * scale;
    const double inner = (SHITRAD - 0.5) * scale, outer = (SHITRAD + 0.5) * scale;
    const auto on_ring = [&](int x, int y) {
        const double d = std::hypot(x + 0.5 - centre_x, y + 0.5 - centre_y);
        return d >= inner && d <= outer;
    };
    const auto near_dung = [&](int x, int y) {
        return std::abs(x - dung_x) <= SHITRAD + 1 && std::abs(y - dung_y) <= SHITRAD + 1;
    };
    std::vector<std::uint8_t> out(at(0, size, size), 0);
    for (int y = 0; y < ICON_SIDE; ++y) {
        for (int x = 0; x < ICON_SIDE; ++x) {
            const std::uint8_t colour = square[at(x, y, ICON_SIDE)];
            // The old ring's blocks give way to the smooth one; every other pixel is a square.
            if (colour == 0 || (colour == SHITCOLOR && near_dung(x, y))) {
                continue;
            }
            for (int v = y * scale; v < (y + 1) * scale - gap; ++v) {
                for (int u = x * scale; u < (x + 1) * scale - gap; ++u) {
                    out[at(u, v, size)] = colour;
                }
            }
        }
    }
    // Drawn last, as the frame loop draws the dung after the flies.
    for (int v = 0; v < size; ++v) {
        for (int u = 0; u < size; ++u) {
            if (on_ring(u, v)) {
                out[at(u, v, size)] = static_cast<std::uint8_t>(SHITCOLOR);
            }
        }
    }
    return out;
}

} // namespace flyswarm
