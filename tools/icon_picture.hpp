// SPDX-License-Identifier: MIT
// The program's icon is a square of its own picture around the dung, shown at the sizes the
// desktop asks for. Cropping and enlarging are ours: whole multiples only, so the icon keeps
// the picture's square pixels and its 16 colours.
#pragma once

#include <cstdint>
#include <vector>

namespace flyswarm {

// The screen pixels the icon shows, each way: the dung's ring and the flies nearest to it,
// large enough to read at 32 x 32.
inline constexpr int ICON_SIDE = 32;

// The colour that every icon, the desktop's files and the window's alike, shows as fully
// transparent: black, the screen's background, so that the icon is the swarm, not a square.
inline constexpr int ICON_TRANSPARENT = 0;

struct icon_corner {
    int x, y;
};

// The top-left corner of the ICON_SIDE square centred on (x, y), moved just enough to lie
// wholly on the screen.
icon_corner corner_around(int x, int y);

// The ICON_SIDE square at `corner`, row after row, from the screen rows.
std::vector<std::uint8_t> crop_icon(const std::uint8_t* screen, icon_corner corner);

// The ICON_SIDE square as a `size` x `size` picture, each pixel replicated size / ICON_SIDE
// times each way. Empty unless `size` is a whole multiple of ICON_SIDE.
std::vector<std::uint8_t> enlarge_icon(const std::vector<std::uint8_t>& square, int size);

// The ICON_SIDE square drawn anew at `size` (a whole multiple of ICON_SIDE; empty otherwise), so
// that the large icons stay crisp instead of showing the small one's blocks: each fly a square
// with a one-pixel gap right and below it from 4 icon pixels a screen pixel up, and the dung's
// ring, centred on (dung_x, dung_y) of the square, a smooth ring at the size's own resolution. At
// ICON_SIDE it is the square itself.
std::vector<std::uint8_t> draw_icon(const std::vector<std::uint8_t>& square, int dung_x, int dung_y,
                                    int size);

} // namespace flyswarm
