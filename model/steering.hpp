// SPDX-License-Identifier: MIT
// The steering step: a weighted random choice of one of the eight neighbouring pixels, leaning
// toward the dung and away from the fly-eater, turning back at the arena edge. Written over a
// small batch of flies so that their arithmetic overlaps; one fly is the batch of one.
#pragma once

#include "model/world.hpp"

#include <cstdint>

namespace flyswarm {

// Distance from the point (I, J) to the dung and to the fly-eater.
double DISTANCESHIT(double I, double J);
double DISTANCEENEMY(double I, double J);

// The weighted draw over the weights of directions 1 ... 7; direction 8 takes what remains.
// Takes exactly one RANDOMREAL.
std::uint8_t PIXDIRECT();

// Called by the frame loop once per fly per frame: moves the fly one pixel, in place.
void PIXSTEP(PIXOBJECT& fly);

// The most flies that one call of step_flies takes.
inline constexpr int STEP_BATCH = 16;

// Called by the frame loop: steps flies[0], flies[1], ... flies[count - 1] (count at most
// STEP_BATCH), with the same draws, moves and weights left in DIRECTIONS as PIXSTEP on each of
// them in turn.
void step_flies(PIXOBJECT* flies, int count);

} // namespace flyswarm
