// SPDX-License-Identifier: MIT
// The world: the named constants, the flies, the eight step directions and the ten scenario
// values. Every item is one global in static storage, alive for the whole run.
#pragma once

#include "model/checks.hpp"

#include <cstdint>

namespace flyswarm {

// The arena: a fly's x stays strictly between MINX and MAXX, its y between MINY and MAXY.
inline constexpr int MINX = 0;
inline constexpr int MINY = 0;
inline constexpr int MAXX = 500;
inline constexpr int MAXY = 465;

// Colour numbers of the standard 16-colour palette, and the radii of the two target circles.
inline constexpr int LINECOLOR = 8; // dark grey: the arena border
inline constexpr int PIXCOLOR = 7;  // light grey: the flies, the start mark, banner, legend
inline constexpr int SHITCOLOR = 6; // brown: the dung circle and its legend line
inline constexpr int SHITRAD = 2;
inline constexpr int ENEMYCOLOR = 2; // green: the fly-eater circle and its legend line
inline constexpr int ENEMYRAD = 2;
inline constexpr int FONT = 0; // the default 8 x 8 bitmap font

// One fly.
struct PIXOBJECT {
    std::int16_t X;
    std::int16_t Y;
    std::int16_t COLOR;
};

// One unit step and its weight in the current weighted draw.
struct DIRECTION {
    std::int8_t X;
    std::int8_t Y;
    double VER;
};

// The flies, PIXELS[1] ... PIXELS[1000]; only 1 ... PIXNUMBER are used.
extern one_based_array<PIXOBJECT, 1000, "PIXELS"> PIXELS;

// The eight steps, DIRECTIONS[1] ... DIRECTIONS[8], by direction number.
extern one_based_array<DIRECTION, 8, "DIRECTIONS"> DIRECTIONS;

// The scenario, drawn once at start and never changed.
extern std::int16_t BEGINX, BEGINY; // the start point of every fly
extern std::int16_t SHITX, SHITY;   // the dung, which attracts
extern std::int16_t ENEMYX, ENEMYY; // the fly-eater, which frightens
extern std::int16_t PIXNUMBER;      // number of flies, 1 ... 499
extern std::int16_t SENS;           // smell of the dung, shown in the legend only
extern double HUNGRY;               // scales the attraction, 0.1 ... 0.9
extern double FEAR;                 // scales the repulsion, 0.1 ... 0.9

} // namespace flyswarm
