// The experiment: the still picture, then frames until a key is waiting.
#pragma once

namespace flyswarm {

// Called once by the program entry after the scenario is drawn. Returns with graphics closed.
void SHITEXPERIMENT();

// One frame: every fly erases its pixel, steps and draws itself again, in index order; then
// the dung circle is drawn again. Called by SHITEXPERIMENT, and by the frame-rate benchmark.
void draw_frame();

} // namespace flyswarm
