// SPDX-License-Identifier: MIT
// A run of the lab: the program's own scenario, set-up and frames, from a given seed. Frame 0 is
// the set-up picture; frame N is the picture after N frames of the program's frame loop. Every
// door steps a run through advance or sample and reads its walk numbers from it.
#pragma once

#include "lab/run/frame_limit.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"

#include <cstdint>
#include <functional>

namespace flyswarm {

// A seeded run: its seed, the frames run since the set-up and the walk's numbers so far.
struct seeded_run {
    std::uint64_t seed;
    std::uint64_t frame;
    walk_tracker walk;
};

// RANDOMSEED(seed), then the scenario's ten draws, exactly as the program draws them after
// RANDOMIZE.
void draw_scenario(std::uint64_t seed);

// The set-up of the scenario drawn last, on the graphics back end in use: a picture already on
// the screen is cleared first. False when no display could be opened.
bool begin_run();

// The run of `seed` at frame 0: draw_scenario, `choice` in place, begin_run and the walk's
// start. False when no display could be opened.
bool start_run(seeded_run& run, std::uint64_t seed, const scenario_choice& choice);

// The same for the scenario drawn last, with its chosen values already in place.
bool begin_run(seeded_run& run, std::uint64_t seed);

// `count` frames of the program's frame loop, each followed by the walk's count.
void advance(seeded_run& run, std::uint64_t count);

using run_call = std::function<void(seeded_run&)>;

// Runs on to frame `until`, calling `on_row` at the frame it stands on, at every frame that is a
// multiple of `every` (1 or more) and at frame `until`, each once; `on_frame`, when given, after
// every frame.
void sample(seeded_run& run, std::uint64_t until, std::uint64_t every, const run_call& on_row,
            const run_call& on_frame = nullptr);

} // namespace flyswarm
