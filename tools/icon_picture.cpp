// SPDX-License-Identifier: MIT
// Cropping and whole-multiple enlarging of the icon picture.
#include "tools/icon_picture.hpp"

#include "platform/graphics.hpp"

#include <algorithm>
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

} // namespace flyswarm
