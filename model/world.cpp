// SPDX-License-Identifier: MIT
// The one definition of every global of the world.
#include "model/world.hpp"

namespace flyswarm {

one_based_array<PIXOBJECT, 1000, "PIXELS"> PIXELS;
one_based_array<DIRECTION, 8, "DIRECTIONS"> DIRECTIONS;

std::int16_t BEGINX, BEGINY;
std::int16_t SHITX, SHITY;
std::int16_t ENEMYX, ENEMYY;
std::int16_t PIXNUMBER;
std::int16_t SENS;
double HUNGRY;
double FEAR;

} // namespace flyswarm
