// The cost of the steering step, one fly at a time and a whole frame of 499 flies.
#include "model/model.hpp"

#include <benchmark/benchmark.h>

namespace flyswarm {
namespace {

void scenario(std::uint64_t seed) {
    RANDOMSEED(seed);
    INPUTVARIABLES();
    PIXNUMBER = 499;
    INITDIRECTIONS();
    INITPIXELS();
}

void BM_PIXSTEP(benchmark::State& state) {
    scenario(3);
    int i = 1;
    for (auto _ : state) {
        PIXSTEP(PIXELS[i]);
        i = i == PIXNUMBER ? 1 : i + 1;
    }
    benchmark::DoNotOptimize(PIXELS[1]);
}
BENCHMARK(BM_PIXSTEP);

void BM_Frame499(benchmark::State& state) {
    scenario(4);
    for (auto _ : state) {
        for (int i = 1; i <= PIXNUMBER; ++i) {
            PIXSTEP(PIXELS[i]);
        }
    }
    benchmark::DoNotOptimize(PIXELS[1]);
    state.SetItemsProcessed(state.iterations() * 499);
}
BENCHMARK(BM_Frame499);

void BM_RANDOMREAL(benchmark::State& state) {
    RANDOMSEED(5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RANDOMREAL());
    }
}
BENCHMARK(BM_RANDOMREAL);

} // namespace
} // namespace flyswarm

BENCHMARK_MAIN();
