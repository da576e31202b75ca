// SPDX-License-Identifier: MIT
// Fills the direction table from the one table of steps.
#include "model/directions.hpp"

#include "model/world.hpp"

namespace flyswarm {

void INITDIRECTIONS() {
    for (int n = 1; n <= 8; ++n) {
        DIRECTIONS[n].X = STEPS[n - 1][0];
        DIRECTIONS[n].Y = STEPS[n - 1][1];
    }
}

} // namespace flyswarm
