// The steering step of one fly: a weighted random choice of one of the eight neighbouring
// pixels, leaning toward the dung and away from the fly-eater, turning back at the arena edge.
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

} // namespace flyswarm
