// xoshiro256** (Blackman and Vigna): 256 bits of state, a few shifts and multiplies per draw,
// passes the standard statistical batteries. Seeds are spread over the state with splitmix64.
#include "model/random.hpp"

#include "model/checks.hpp"
#include "platform/clock.hpp"

#include <cstdio>
#include <cstdlib>

namespace flyswarm {

namespace {

struct generator {
    std::uint64_t state[4];
    std::span<const double> script; // empty unless scripted
    bool scripted;
    std::size_t script_next;
    std::uint64_t draws;
    std::uint64_t seed;
};

generator RANDOM;

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

std::uint64_t xoshiro_next() {
    std::uint64_t* s = RANDOM.state;
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

[[noreturn]] void script_ran_out() {
    std::fprintf(stderr, "flyswarm: the scripted random draws ran out after %llu draws\n",
                 static_cast<unsigned long long>(RANDOM.draws - 1));
    std::fflush(stdout);
    std::_Exit(RANGE_FAILURE_STATUS);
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

double RANDOMREAL() {
    ++RANDOM.draws;
    if (RANDOM.scripted) [[unlikely]] {
        if (RANDOM.script_next == RANDOM.script.size()) {
            script_ran_out();
        }
        return RANDOM.script[RANDOM.script_next++];
    }
    // The top 53 bits make a double in [0, 1) with every representable step equally likely.
    return static_cast<double>(xoshiro_next() >> 11) * 0x1.0p-53;
}

int RANDOMINT(int n) {
    return static_cast<int>(RANDOMREAL() * n);
}

std::uint64_t random_seed() {
    return RANDOM.seed;
}

std::uint64_t RANDOMDRAWS() {
    return RANDOM.draws;
}

} // namespace flyswarm
