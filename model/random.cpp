// SPDX-License-Identifier: MIT
// Seeding, scripting and counting of the one generator, xoshiro256** (Blackman and Vigna): 256
// bits of state, a few shifts and multiplies per draw (the draw itself is inline in the header),
// passes the standard statistical batteries. Seeds are spread over the state with splitmix64.
#include "model/random.hpp"

#include "model/checks.hpp"
#include "platform/clock.hpp"

#include <cstdio>
#include <cstdlib>

namespace flyswarm {

generator RANDOM;

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

void RANDOMSEED(std::uint64_t seed) {
    RANDOM.seed = seed;
    for (std::uint64_t& word : RANDOM.state) {
        word = splitmix64(seed);
    }
    RANDOM.script = {};
    RANDOM.scripted = false;
    RANDOM.script_next = 0;
    RANDOM.draws = 0;
}

void RANDOMIZE() {
    RANDOMSEED(time_of_day_ns());
}

void RANDOMSCRIPT(std::span<const double> draws) {
    for (const double r : draws) {
        if (!(r >= 0.0 && r < 1.0)) {
            std::fprintf(stderr, "flyswarm: a scripted random draw must lie in [0, 1), not %g\n",
                         r);
            std::fflush(stdout);
            std::_Exit(RANGE_FAILURE_STATUS);
        }
    }
    RANDOM.script = draws;
    RANDOM.scripted = true;
    RANDOM.script_next = 0;
    RANDOM.draws = 0;
}

void random_script_ran_out() {
    std::fprintf(stderr, "flyswarm: the scripted random draws ran out after %llu draws\n",
                 static_cast<unsigned long long>(RANDOM.draws - 1));
    std::fflush(stdout);
    std::_Exit(RANGE_FAILURE_STATUS);
}

std::uint64_t random_seed() {
    return RANDOM.seed;
}

std::uint64_t RANDOMDRAWS() {
    return RANDOM.draws;
}

} // namespace flyswarm
