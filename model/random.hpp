// SPDX-License-Identifier: MIT
// The program's one random generator. Every draw, real or integer, is one value of one stream,
// so the seed alone fixes the scenario and every fly's path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace flyswarm {

// Called once by the program entry, before any draw: seeds from the time of day.
void RANDOMIZE();

// The generator's state: xoshiro256** words, the test script and the draw count. Defined in
// random.cpp; only the draws below read or write it.
struct generator {
    std::uint64_t state[4];
    std::span<const double> script; // empty unless scripted
    bool scripted;
    std::size_t script_next;
    std::uint64_t draws;
    std::uint64_t seed; // of the last RANDOMSEED, for the window's title
};
extern generator RANDOM;

// Ends the program with a message when a test's script has no draw left.
[[noreturn]] void random_script_ran_out();

// One step of xoshiro256**: the next 64 random bits, and the state moved on.
inline std::uint64_t next_bits(std::uint64_t& s0, std::uint64_t& s1, std::uint64_t& s2,
                               std::uint64_t& s3) {
    const std::uint64_t result = std::rotl(s1 * 5, 7) * 9;
    const std::uint64_t t = s1 << 17;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = std::rotl(s3, 45);
    return result;
}

// The top 53 bits make a double in [0, 1) with every representable step equally likely. They
// fit a signed integer, whose conversion needs no branch.
inline double real_of_bits(std::uint64_t bits) {
    return static_cast<double>(static_cast<std::int64_t>(bits >> 11)) * 0x1.0p-53;
}

// A real uniform in [0, 1) with 53 random bits. Called by the weighted draw of every step, so
// it is inline: a call across files costs a sixth of the step.
inline double RANDOMREAL() {
    ++RANDOM.draws;
    if (RANDOM.scripted) [[unlikely]] {
        if (RANDOM.script_next == RANDOM.script.size()) {
            random_script_ran_out();
        }
        return RANDOM.script[RANDOM.script_next++];
    }
    std::uint64_t* s = RANDOM.state;
    return real_of_bits(next_bits(s[0], s[1], s[2], s[3]));
}

// Keeps the compiler from packing the four state words in pairs: a pair loaded whole right after
// its words were stored one by one (or the other way round) waits for the stores to finish, a
// stall of every step of a fly alone.
inline void keep_words_apart([[maybe_unused]] std::uint64_t& s0, [[maybe_unused]] std::uint64_t& s1,
                             [[maybe_unused]] std::uint64_t& s2,
                             [[maybe_unused]] std::uint64_t& s3) {
#if defined(__x86_64__)
    asm("" : "+r"(s0), "+r"(s1), "+r"(s2), "+r"(s3));
#endif
}

// Called by the steering step: the next COUNT draws of RANDOMREAL into out[0 ... COUNT - 1].
// The state stays in registers for the whole run of draws, so only the generator's own chain
// of operations bounds it.
inline void random_reals(double* out, int count) {
    if (RANDOM.scripted) [[unlikely]] {
        for (int i = 0; i < count; ++i) {
            out[i] = RANDOMREAL();
        }
        return;
    }
    std::uint64_t s0 = RANDOM.state[0], s1 = RANDOM.state[1], s2 = RANDOM.state[2],
                  s3 = RANDOM.state[3];
    keep_words_apart(s0, s1, s2, s3);
    for (int i = 0; i < count; ++i) {
        out[i] = real_of_bits(next_bits(s0, s1, s2, s3));
    }
    keep_words_apart(s0, s1, s2, s3);
    RANDOM.state[0] = s0;
    RANDOM.state[1] = s1;
    RANDOM.state[2] = s2;
    RANDOM.state[3] = s3;
    RANDOM.draws += static_cast<std::uint64_t>(count);
}

// floor(RANDOMREAL() * n): an integer in 0 ... n - 1. Called by the scenario and the lookup.
inline int RANDOMINT(int n) {
    return static_cast<int>(RANDOMREAL() * n);
}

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
