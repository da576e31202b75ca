// SPDX-License-Identifier: MIT
// The steering step over a batch of flies. A fly's step depends only on its own position, the
// scenario and its draws, so each stage below runs for every fly of the batch before the next
// stage begins; the draws are still taken fly after fly, in the order of a single step.
#include "model/steering.hpp"

#include "model/directions.hpp"
#include "model/random.hpp"

#include <array>
#include <cmath>

// The run-time choice of a build for the CPU exists on x86-64 only (not in WebAssembly).
#if defined(__x86_64__)
#define FLYSWARM_CPU_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define FLYSWARM_CPU_CLONES
#endif

namespace flyswarm {

namespace {

// Both distances and both weights go through these same operations, so equal factors at equal
// distances give bit-identical weights and opposite terms cancel to an exact zero.
double distance(double tx, double ty, double I, double J) {
    return std::sqrt((tx - I) * (tx - I) + (ty - J) * (ty - J));
}

// The weight falls with the square root of the distance. Coordinates are integers, so a
// distance is 0 or at least 1; at 0 (the fly on the target) the weight is 0.
double target_weight(double factor, double dis) {
    return dis != 0 ? (0.875 * factor) / std::sqrt(dis) : 0.0;
}

// The weighted draw: R is taken down by each weight in turn, and the smallest k whose
// remainder lies at or below VER[k] wins; 8 takes what is left, its weight never read. All
// seven remainders are formed first and the choice is made backwards, so the compiler can
// select without a branch: the early exit mispredicts about once a step.
std::uint8_t pick_direction(double R, const double (&VER)[9]) {
    double remainder[8];
    remainder[1] = R;
    for (int k = 2; k <= 7; ++k) {
        remainder[k] = remainder[k - 1] - VER[k - 1];
    }
    std::uint8_t NUM = 8;
    for (int k = 7; k >= 1; --k) {
        NUM = remainder[k] <= VER[k] ? static_cast<std::uint8_t>(k) : NUM;
    }
    return NUM;
}

// The steps of STEPS as reals, by direction number, for the sum of the two terms.
constexpr auto step_reals(int axis) {
    std::array<double, 9> reals{};
    for (int n = 1; n <= 8; ++n) {
        reals[static_cast<std::size_t>(n)] = STEPS[n - 1][axis];
    }
    return reals;
}
constexpr std::array<double, 9> STEP_X = step_reals(0);
constexpr std::array<double, 9> STEP_Y = step_reals(1);

// The step of one axis: on when it stays strictly inside the bounds, back otherwise.
int move_axis(int at, int step, int low, int high) {
    return low < at + step && at + step < high ? at + step : at - step;
}

// The step of a batch, written once and compiled into both entry points below.
[[gnu::always_inline]] inline void step_batch(PIXOBJECT* flies, int count) {
    // Working values of each fly of the batch, by its place in the batch.
    double shit_weight[STEP_BATCH], enemy_weight[STEP_BATCH];
    double cx[STEP_BATCH], cy[STEP_BATCH], R[STEP_BATCH];
    std::uint8_t NUM[STEP_BATCH];
    double favoured[STEP_BATCH], rest[STEP_BATCH];

    // The weights of the attraction toward the dung and of the repulsion from the fly-eater,
    // from the positions as reals.
    double fly_x[STEP_BATCH], fly_y[STEP_BATCH];
    for (int f = 0; f < count; ++f) {
        fly_x[f] = flies[f].X;
        fly_y[f] = flies[f].Y;
    }
    for (int f = 0; f < count; ++f) {
        shit_weight[f] = target_weight(HUNGRY, DISTANCESHIT(fly_x[f], fly_y[f]));
        enemy_weight[f] = target_weight(FEAR, DISTANCEENEMY(fly_x[f], fly_y[f]));
    }

    // The directions of the two terms, from the signs of the integer differences (toward the
    // dung, away from the fly-eater), their sum, the favoured direction and the draw: the only
    // stage that draws, fly after fly. A sign pair of (0, 0) (the fly on a target, or a sum
    // that cancels) is drawn by XYTONUM.
    for (int f = 0; f < count; ++f) {
        const int X = flies[f].X;
        const int Y = flies[f].Y;
        const std::uint8_t NUMSHIT = XYTONUM(SIGN(SHITX - X), SIGN(SHITY - Y));
        const std::uint8_t NUMENEMY = XYTONUM(SIGN(X - ENEMYX), SIGN(Y - ENEMYY));
        // Both weights are stored into one table: when the two directions are the same, the
        // repulsion replaces the attraction and counts twice in the sum.
        const double toward = NUMSHIT == NUMENEMY ? enemy_weight[f] : shit_weight[f];
        const double away = enemy_weight[f];
        cx[f] = STEP_X[NUMSHIT] * toward + STEP_X[NUMENEMY] * away;
        cy[f] = STEP_Y[NUMSHIT] * toward + STEP_Y[NUMENEMY] * away;
        NUM[f] = XYTONUM(SIGN(cx[f]), SIGN(cy[f]));
        R[f] = RANDOMREAL();
    }

    // The favoured direction gets the length of the sum over the base of 1/8; the other seven
    // share the rest, negative when the favoured weight exceeds 1.
    for (int f = 0; f < count; ++f) {
        favoured[f] = std::sqrt(cx[f] * cx[f] + cy[f] * cy[f]) + 0.125;
        rest[f] = (1 - favoured[f]) / 7;
    }

    // The draw picks the direction, and each axis of the move turns back by itself when the
    // step would reach the border line.
    double VER[9];
    for (int f = 0; f < count; ++f) {
        for (int k = 1; k <= 8; ++k) {
            VER[k] = k == NUM[f] ? favoured[f] : rest[f];
        }
        const std::uint8_t n = pick_direction(R[f], VER);
        const int X = flies[f].X;
        const int Y = flies[f].Y;
        flies[f].X = narrow<std::int16_t>(move_axis(X, STEPS[n - 1][0], MINX, MAXX), "fly X");
        flies[f].Y = narrow<std::int16_t>(move_axis(Y, STEPS[n - 1][1], MINY, MAXY), "fly Y");
    }

    // The table holds the weights of the fly stepped last, as after a step of that fly alone.
    for (int k = 1; k <= 8; ++k) {
        DIRECTIONS[k].VER = VER[k];
    }
}

} // namespace

double DISTANCESHIT(double I, double J) {
    return distance(SHITX, SHITY, I, J);
}

double DISTANCEENEMY(double I, double J) {
    return distance(ENEMYX, ENEMYY, I, J);
}

std::uint8_t PIXDIRECT() {
    double VER[9];
    for (int k = 1; k <= 7; ++k) {
        VER[k] = DIRECTIONS[k].VER;
    }
    VER[8] = 0; // never read
    return pick_direction(RANDOMREAL(), VER);
}

void PIXSTEP(PIXOBJECT& fly) {
    step_batch(&fly, 1);
}

// Four flies' roots and quotients at once pay for a frame where the CPU has them; every
// operation still rounds as in the baseline build, so the result is the same bit for bit.
FLYSWARM_CPU_CLONES void step_flies(PIXOBJECT* flies, int count) {
    if (count < 1 || count > STEP_BATCH) [[unlikely]] {
        range_fail("step_flies count", count, 1, STEP_BATCH);
    }
    // A whole batch gets its own copy with the count known, without the loops' remainders.
    if (count == STEP_BATCH) {
        step_batch(flies, STEP_BATCH);
    } else {
        step_batch(flies, count);
    }
}

} // namespace flyswarm
