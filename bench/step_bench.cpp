// SPDX-License-Identifier: MIT
// The cost of the steering step one fly at a time, in three placements of the targets, of the
// random draw, and of the whole headless frame against the number of flies.
//   step_bench [Google Benchmark options]      bench.sh runs it with JSON output
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace flyswarm {
namespace {

// The machine is shared: the fastest repetition is the one least disturbed.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// A drawn scenario from a fixed seed with the targets placed as asked, 499 flies spread over
// the arena by a few hundred frames, so that the steps below are those of a running swarm.
void swarm(std::uint64_t seed, int dung_x, int dung_y, int enemy_x, int enemy_y) {
    RANDOMSEED(seed);
    INPUTVARIABLES();
    SHITX = static_cast<std::int16_t>(dung_x);
    SHITY = static_cast<std::int16_t>(dung_y);
    ENEMYX = static_cast<std::int16_t>(enemy_x);
    ENEMYY = static_cast<std::int16_t>(enemy_y);
    HUNGRY = 0.5;
    FEAR = 0.5;
    PIXNUMBER = 499;
    INITDIRECTIONS();
    INITPIXELS();
    for (int frame = 0; frame < 300; ++frame) {
        for (int i = 1; i <= PIXNUMBER; ++i) {
            PIXSTEP(PIXELS[i]);
        }
    }
}

// PIXSTEP as the frame loop calls it, fly after fly. Far apart: the ordinary case. Next to each
// other: flies crowd both targets and many moves are certain. One point: the two terms cancel,
// every weight is 1/8 and the favoured direction is drawn as well.
void BM_PIXSTEP(benchmark::State& state, int dung_x, int dung_y, int enemy_x, int enemy_y) {
    swarm(3, dung_x, dung_y, enemy_x, enemy_y);
    int i = 1;
    for (auto _ : state) {
        PIXSTEP(PIXELS[i]);
        i = i == PIXNUMBER ? 1 : i + 1;
    }
    benchmark::DoNotOptimize(PIXELS[1]);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_PIXSTEP, targets_far_apart, 400, 120, 60, 400)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_PIXSTEP, eater_next_to_dung, 250, 232, 253, 232)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_PIXSTEP, both_on_one_point, 250, 232, 250, 232)
    ->ComputeStatistics("min", fastest);

void BM_RANDOMREAL(benchmark::State& state) {
    RANDOMSEED(5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RANDOMREAL());
    }
}
BENCHMARK(BM_RANDOMREAL)->ComputeStatistics("min", fastest);

// The frame as the program runs it (steps and paints, then the dung circle) on the
// framebuffer alone, for a number of flies; items are fly steps.
void BM_Frame(benchmark::State& state) {
    use_graphics_backend(HEADLESS);
    RANDOMSEED(2026);
    INPUTVARIABLES();
    PIXNUMBER = static_cast<std::int16_t>(state.range(0));
    draw_setup();
    INITDIRECTIONS();
    INITPIXELS();
    for (auto _ : state) {
        draw_frame();
    }
    CLOSEGRAPH();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)
    ->ArgName("flies")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Arg(499)
    ->ComputeStatistics("min", fastest);

} // namespace
} // namespace flyswarm

BENCHMARK_MAIN();
