// SPDX-License-Identifier: MIT
// The random scenario and the placing of the flies on the start point.
#pragma once

namespace flyswarm {

// Called once by the program entry, after RANDOMIZE: draws the ten scenario values in a fixed
// order, ten draws in all.
void INPUTVARIABLES();

// Called once by the experiment, after the direction table is filled: puts flies
// 1 ... PIXNUMBER on the start point in the flies' colour. Draws nothing.
void INITPIXELS();

} // namespace flyswarm
