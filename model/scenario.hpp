// SPDX-License-Identifier: MIT
// The random scenario and the placing of the flies on the start point.
#pragma once

namespace flyswarm {

// The ranges of the drawn scenario, and of every value chosen in its place: points x 1 ...
// MAX_POINT_X and y 1 ... MAX_POINT_Y, one short of the arena's interior, so that no scenario
// point is on x = 499 or y = 464; 1 ... MAX_FLIES flies; a smell of 1 ... MAX_SENS; hunger and
// fear k / 10 for k 1 ... MAX_TENTHS.
inline constexpr int MAX_POINT_X = 498;
inline constexpr int MAX_POINT_Y = 463;
inline constexpr int MAX_FLIES = 499;
inline constexpr int MAX_SENS = 999;
inline constexpr int MAX_TENTHS = 9;

// Called once by the program entry, after RANDOMIZE: draws the ten scenario values in a fixed
// order, ten draws in all.
void INPUTVARIABLES();

// Called once by the experiment, after the direction table is filled: puts flies
// 1 ... PIXNUMBER on the start point in the flies' colour. Draws nothing.
void INITPIXELS();

} // namespace flyswarm
