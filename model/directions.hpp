// The eight one-pixel steps, numbered 1 ... 8 clockwise from up-and-right, and the lookup from
// a pair of signs to a direction number.
#pragma once

#include <cstdint>

namespace flyswarm {

// Called once per run by the experiment, before the flies are placed: writes X and Y of the
// eight directions and leaves their weights alone.
void INITDIRECTIONS();

// -1, 0 or +1; 0 only for an exact zero (negative zero included).
std::int8_t SIGN(double N);

// The direction whose step is (I, J); for a pair that no step has, such as (0, 0), a direction
// drawn at random with RANDOMINT(8), the only draw this function takes.
std::uint8_t XYTONUM(std::int8_t I, std::int8_t J);

} // namespace flyswarm
