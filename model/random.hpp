// The program's one random generator. Every draw, real or integer, is one value of one stream,
// so the seed alone fixes the scenario and every fly's path.
#pragma once

#include <cstdint>
#include <span>

namespace flyswarm {

// Called once by the program entry, before any draw: seeds from the time of day.
void RANDOMIZE();

// A real uniform in [0, 1) with 53 random bits. Called by the weighted draw of every step.
double RANDOMREAL();

// floor(RANDOMREAL() * n): an integer in 0 ... n - 1. Called by the scenario and the lookup.
int RANDOMINT(int n);

// For tests, tools and benchmarks. A fixed seed: the same seed gives the same run, bit for bit.
// Ends any script and restarts the draw count.
void RANDOMSEED(std::uint64_t seed);

// For tests: from now on each draw takes the next value of the list (each in [0, 1)) in place
// of the generator. The list is not copied and must outlive the script. Running out of it ends
// the program with a message. Restarts the draw count.
void RANDOMSCRIPT(std::span<const double> draws);

// The seed of the last RANDOMSEED or RANDOMIZE: the window's title shows it, so that the lab can
// run the same scenario and the same paths again.
std::uint64_t random_seed();

// How many draws have been taken since the last RANDOMSEED, RANDOMSCRIPT or RANDOMIZE.
std::uint64_t RANDOMDRAWS();

} // namespace flyswarm
