// SPDX-License-Identifier: MIT
// A run of the lab: the program's own scenario, set-up and frames, from a given seed. Frame 0 is
// the set-up picture; frame N is the picture after N frames of the program's frame loop.
#pragma once

#include <cstdint>

namespace flyswarm {

// RANDOMSEED(seed), then the scenario's ten draws, exactly as the program draws them after
// RANDOMIZE.
void draw_scenario(std::uint64_t seed);

// The set-up of the scenario drawn last, on the graphics back end in use: a picture already on
// the screen is cleared first. False when no display could be opened.
bool begin_run();

// draw_scenario, the values chosen on the command line (CHOSEN) in place, and begin_run.
bool start_run(std::uint64_t seed);

// `count` frames of the program's frame loop, the keyboard left out.
void run_frames(std::uint64_t count);

} // namespace flyswarm
