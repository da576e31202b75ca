// SPDX-License-Identifier: MIT
// The step as it was at 2dbcc35 (bench/old_step/steering_2dbcc35.inc, unchanged), built into the
// benchmark beside today's with its functions renamed, so that both run in one process, on the
// same state and in alternating turns: the figure to hold today's frame to.
#pragma once

#include "model/steering.hpp"

namespace flyswarm {

void old_step_flies(PIXOBJECT* flies, int count, batch_moves* moves);
bool old_use_step_clone(step_clone clone);
void old_set_weights_hook(weights_hook hook);

// draw_frame with the old step: the same batches, paints and dung circle.
void old_draw_frame();

} // namespace flyswarm
