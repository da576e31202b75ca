// SPDX-License-Identifier: MIT
// The steering step: a weighted random choice of one of the eight neighbouring pixels, leaning
// toward the dung and away from the fly-eater, turning back at the arena edge. Written over a
// batch of flies in stages, so that their arithmetic runs side by side; a fly alone is a batch
// of one.
#pragma once

#include "model/world.hpp"

#include <cstdint>

namespace flyswarm {

// Distance from the point (I, J) to the dung and to the fly-eater.
double DISTANCESHIT(double I, double J);
double DISTANCEENEMY(double I, double J);

// The weighted draw over the weights of directions 1 ... 7; direction 8 takes what remains.
// Takes exactly one RANDOMREAL.
std::uint8_t PIXDIRECT();

// Moves the fly one pixel, in place: step_flies for a batch of this fly alone.
void PIXSTEP(PIXOBJECT& fly);

// The most flies that one call of step_flies takes.
inline constexpr int STEP_BATCH = 64;

// Where the flies of a batch stood before their steps and stand after them, by their place in
// the batch: what the frame paints.
struct batch_moves {
    int from_x[STEP_BATCH], from_y[STEP_BATCH];
    int to_x[STEP_BATCH], to_y[STEP_BATCH];
};

// Called by the frame loop: steps flies[0], flies[1], ... flies[count - 1] (count 1 ...
// STEP_BATCH), with the same draws, moves and weights left in DIRECTIONS as PIXSTEP on each of
// them in turn; writes the moves when asked.
void step_flies(PIXOBJECT* flies, int count, batch_moves* moves = nullptr);

// The builds of step_flies for the instruction sets of x86-64; each gives the same result bit
// for bit. The fastest one the CPU has is used unless a test or benchmark chooses another.
enum class step_clone { baseline, avx2, avx512 };
inline constexpr step_clone STEP_CLONES[] = {step_clone::baseline, step_clone::avx2,
                                             step_clone::avx512};
// The page's build has the baseline alone, named "simd128" there.
const char* step_clone_name(step_clone clone);
bool step_clone_available(step_clone clone);
// For tests and benchmarks: returns false, and changes nothing, when the CPU lacks it.
bool use_step_clone(step_clone clone);
step_clone current_step_clone();

// For tests: called with each fly's eight weights VER[1] ... VER[8], in the order the flies are
// stepped (DIRECTIONS keeps only the last fly's). nullptr, the default, calls nothing.
using weights_hook = void (*)(const double (&VER)[9]);
void set_weights_hook(weights_hook hook);

} // namespace flyswarm
