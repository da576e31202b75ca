// SPDX-License-Identifier: MIT
#include "lab/run/run.hpp"

#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "lab/run/scenario_values.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"

namespace flyswarm {

void draw_scenario(std::uint64_t seed) {
    RANDOMSEED(seed);
    INPUTVARIABLES();
}

bool begin_run() {
    if (graphics_active()) {
        CLEARDEVICE();
    } else {
        // Opened here, so that a missing display is a result and not the program's error line.
        GRINIT();
        if (!graphics_active()) {
            return false;
        }
    }
    begin_experiment();
    return true;
}

bool start_run(std::uint64_t seed) {
    draw_scenario(seed);
    apply_choice(CHOSEN);
    return begin_run();
}

void run_frames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        draw_frame();
    }
}

} // namespace flyswarm
