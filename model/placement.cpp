// SPDX-License-Identifier: MIT
// The placing of the flies: all on the start point. The start mark on screen stands for them
// until the first frame moves them.
#include "model/scenario.hpp"
#include "model/world.hpp"

namespace flyswarm {

void INITPIXELS() {
    const int limit = PIXNUMBER;
    for (int i = 1; i <= limit; ++i) {
        PIXELS[i] = PIXOBJECT{BEGINX, BEGINY, PIXCOLOR};
    }
}

} // namespace flyswarm
