// SPDX-License-Identifier: MIT
#include "lab/run/run.hpp"

#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"

namespace flyswarm {

// Takes a seeded scenario from its draws to its frames. start_run draws the scenario, puts the
// chosen values over it, sets up the picture and starts the walk's numbers; advance and sample
// then move the run on. seeded_run does not hold the scenario, which passes between these calls
// through the program's own state, so the order of the calls matters.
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

bool start_run(seeded_run& run, std::uint64_t seed, const scenario_choice& choice) {
    draw_scenario(seed);
    // Must follow the draws, which would otherwise overwrite the chosen values.
    apply_choice(choice);
    return begin_run(run, seed);
}

bool begin_run(seeded_run& run, std::uint64_t seed) {
    run.seed = seed;
    run.frame = 0;
    // On failure the walk is not started, so the run must not be advanced.
    if (!begin_run()) {
        return false;
    }
    walk_start(run.walk);
    return true;
}

void advance(seeded_run& run, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        draw_frame();
        walk_frame(run.walk);
        ++run.frame;
    }
}

void sample(seeded_run& run, std::uint64_t until, std::uint64_t every, const run_call& on_row,
            const run_call& on_frame) {
    on_row(run);
    while (run.frame < until) {
        advance(run, 1);
        if (on_frame) {
            on_frame(run);
        }
        // One test covers both cases, so a last frame that is also a multiple gets a single row:
        // from frame 0 with until 8 and every 4, rows fall at 0, 4 and 8.
        if (run.frame % every == 0 || run.frame == until) {
            on_row(run);
        }
    }
}

} // namespace flyswarm
