// SPDX-License-Identifier: MIT
// The reference for the lab's run in its tests: the program's own set-up and frames, with the
// values in CHOSEN, stepped without the run's home.
#pragma once

#include "display/experiment.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"

#include <cstdint>

namespace flyswarm {

inline bool reference_start(std::uint64_t seed) {
    draw_scenario(seed);
    apply_choice(CHOSEN);
    return begin_run();
}

inline void reference_frames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        draw_frame();
    }
}

} // namespace flyswarm
