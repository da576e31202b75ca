// SPDX-License-Identifier: MIT
// The experiment: the still picture, then frames until a key is waiting.
#pragma once

namespace flyswarm {

// Called once by the program entry after the scenario is drawn. Returns with graphics closed.
void SHITEXPERIMENT();

// The set-up of a run: the still picture, the direction table and the flies on the start point.
// Called by SHITEXPERIMENT, and by the lab before its first frame and at each restart.
void begin_experiment();

// One frame: every fly erases its pixel, steps and draws itself again, in index order; then
// the dung circle is drawn again. Called by SHITEXPERIMENT, the lab and the frame-rate benchmark.
void draw_frame();

} // namespace flyswarm
