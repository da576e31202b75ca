// SPDX-License-Identifier: MIT
// The steering step written plainly, one fly at a time, every weight stored into DIRECTIONS as
// it is computed and read back from there. The tests hold the model's staged step to it bit for
// bit; the benchmarks time the model against it.
#pragma once

#include "model/world.hpp"

namespace flyswarm {

// Moves the fly one pixel, in place, with the draws, moves and weights of PIXSTEP.
void plain_step(PIXOBJECT& fly);

// One frame painted around STEP, fly after fly, then the dung circle: the frame loop written
// plainly. Needs graphics active.
void frame_stepping(void (*step)(PIXOBJECT&));
// The same around plain_step, and around PIXSTEP.
void plain_frame();
void pixstep_frame();

} // namespace flyswarm
