// SPDX-License-Identifier: MIT
// The program's window title: the seed of the run, so that the lab can show it again, and the
// frames run so far. Only the title: nothing of it is drawn in the picture.
#pragma once

#include <cstdint>

namespace flyswarm {

// Called by SHITEXPERIMENT after the set-up (frames = 0) and after every frame. Cheap: it looks
// at the clock once every 1024 frames and changes the title about once a second.
void show_run_title(std::uint64_t frames);

} // namespace flyswarm
