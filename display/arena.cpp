// SPDX-License-Identifier: MIT
// The arena border: the flies move strictly inside it and never paint it.
#include "display/setup.hpp"

#include "model/world.hpp"
#include "platform/graphics.hpp"

namespace flyswarm {

void BORDERS() {
    SETCOLOR(LINECOLOR);
    RECTANGLE(MINX, MINY, MAXX, MAXY);
}

} // namespace flyswarm
