// SPDX-License-Identifier: MIT
// The still picture of an experiment: graphics start-up, the arena border, the banner, the
// legend of the scenario, the start mark and the two target circles.
#pragma once

#include <cstdint>
#include <string_view>

namespace flyswarm {

// The driver and mode GRINIT detected and entered; nothing reads them after start-up.
extern std::int16_t GRDR, GRMODE;

// Enters graphics mode; examines no result. A failure shows at the first drawing operation.
void GRINIT();

// The arena border in dark grey, corners included.
void BORDERS();

// The seven legend lines from the scenario, at x = 505, 16 pixels apart from y = 8.
void DRAWLEGEND();

// The banner line at (8, 470): the program's title and credit, at most 61 characters.
std::string_view banner_text();

// A legend line (1 ... 7) as the bytes that are drawn: its label, then its value.
struct legend_line {
    char bytes[255];
    std::uint8_t size;
    std::string_view view() const { return {bytes, size}; }
};
legend_line legend_text(int line);

// Called once by the experiment before the first frame: everything above, in order, then the
// start mark, the dung circle and the fly-eater circle.
void draw_setup();

} // namespace flyswarm
