// SPDX-License-Identifier: MIT
// The steering step over a batch of flies, in stages. A fly's step depends only on its own
// position, the scenario and its draws, so every stage runs over the whole batch before the
// next begins: the arithmetic across the flies, side by side, with the generator's first draws
// of the batch beside it; then the rest of the draws, fly after fly in the order of single
// steps; then the arithmetic again for the draw and the move.
#include "model/steering.hpp"

#include "model/directions.hpp"
#include "model/random.hpp"

#include <array>
#include <cmath>
#include <cstring>

namespace flyswarm {

namespace {

// Both distances and both weights go through these same operations, so equal factors at equal
// distances give bit-identical weights and opposite terms cancel to an exact zero.
double distance(double tx, double ty, double I, double J) {
    return std::sqrt((tx - I) * (tx - I) + (ty - J) * (ty - J));
}

// The weight falls with the square root of the distance. Coordinates are integers, so a
// distance is 0 or at least 1; at 0 (the fly on the target) the weight is 0.
// Formed in full and then selected, as the flies side by side need it (at 0 the quotient is
// infinite, and never used).
double target_weight(double factor, double dis) {
    const double weight = (0.875 * factor) / std::sqrt(dis);
    return dis != 0 ? weight : 0.0;
}

int sign_of(double v) {
    return (v > 0) - (v < 0);
}

// XYTONUM without its draw, 0 for the pair (0, 0). Written with masks rather than branches:
// the same code runs for one fly, where a branch on the direction would mispredict, and for
// many flies side by side.
template <class Int>
constexpr Int direction_of(Int I, Int J) {
    const Int right = -Int(I > 0), left = -Int(I < 0), upright = -Int(I == 0);
    return (right & (2 + J)) | (left & (6 - J)) |
           (upright & ((-Int(J > 0) & 4) | (-Int(J < 0) & 8)));
}

// The step of direction n (1 ... 8), likewise without branches.
constexpr int step_x(int n) {
    return ((n >= 1) & (n <= 3)) - ((n >= 5) & (n <= 7));
}
constexpr int step_y(int n) {
    return ((n >= 3) & (n <= 5)) - ((n == 1) | (n >= 7));
}

// The masks above are the one table of steps and its lookup, written another way.
constexpr bool same_as_the_table() {
    for (int n = 1; n <= 8; ++n) {
        const int I = STEPS[n - 1][0];
        const int J = STEPS[n - 1][1];
        if (step_x(n) != I || step_y(n) != J || direction_of(I, J) != n ||
            detail::SIGN_PAIRS[static_cast<std::size_t>(J + 1)][static_cast<std::size_t>(I + 1)] !=
                n) {
            return false;
        }
    }
    return direction_of(0, 0) == 0;
}
static_assert(same_as_the_table());

// The two terms and their sum, from the steps (sx, sy) toward the dung and (ex, ey) away from
// the fly-eater. Both weights are stored into one table: when the two directions are the same,
// the repulsion replaces the attraction and counts twice in the sum.
struct combined {
    double cx, cy;
};
template <class Step>
combined combine(bool same_direction, Step sx, Step sy, Step ex, Step ey, double shit_weight,
                 double enemy_weight) {
    const double toward = same_direction ? enemy_weight : shit_weight;
    return {sx * toward + ex * enemy_weight, sy * toward + ey * enemy_weight};
}

// The favoured direction gets the length of the sum over the base of 1/8; the other seven share
// the rest, negative when the favoured weight exceeds 1.
double favoured_weight(double cx, double cy) {
    return std::sqrt(cx * cx + cy * cy) + 0.125;
}
double rest_weight(double favoured) {
    return (1 - favoured) / 7;
}

// The weighted draw: R is taken down by each weight in turn, and the smallest k whose
// remainder lies at or below the weight of k wins; 8 takes what is left, its weight never read.
// All seven remainders are formed first and the choice is made backwards, so that it is a
// select at every k rather than an early exit (which mispredicts about once a step), and the
// loops unrolled run for many flies side by side.
// The direction comes out as a Number: many flies side by side keep it a double, as wide as
// the weights it is chosen by.
template <class Number, class Weights>
Number pick_direction(double R, Weights weight) {
    double remainder[8];
    remainder[1] = R;
#pragma GCC unroll 8
    for (int k = 2; k <= 7; ++k) {
        remainder[k] = remainder[k - 1] - weight(k - 1);
    }
    Number NUM = 8;
#pragma GCC unroll 8
    for (int k = 7; k >= 1; --k) {
        NUM = remainder[k] <= weight(k) ? static_cast<Number>(k) : NUM;
    }
    return NUM;
}

// The step of direction n along an axis, 0 for x and 1 for y.
int step_of(int n, int axis) {
    return axis == 0 ? step_x(n) : step_y(n);
}

// The step of one axis: on when it stays strictly inside the bounds, back otherwise.
int move_axis(int at, int step, int low, int high) {
    const int to = at + step;
    return ((low < to) & (to < high)) ? to : at - step;
}

// A direction drawn as XYTONUM draws it, RANDOMINT(8) + 1, from a draw already taken.
int drawn_direction(double draw) {
    return static_cast<int>(draw * 8) + 1;
}

weights_hook WEIGHTS_HOOK = nullptr;

// The integers beside the reals of a fly: in the page's build as wide as the reals, so that its
// two-lane operations compare and choose them in the same lanes as the reals; the native builds
// run faster with narrower integers.
#if defined(__wasm_simd128__)
using lane = std::int64_t;
using pick_number = lane;
#else
using lane = int;
using pick_number = double;
#endif

constexpr bool WIDE_LANES = sizeof(lane) == sizeof(double);

// The weighted draw of W flies at once over the compilers' vector extensions (GCC and Clang): W
// reals a vector, with integers of the same width for the masks and the direction numbers. Each
// build takes the W of its registers (the page's two registers' worth); every operation rounds as
// the same operation on one real.
template <int W>
struct lanes_of;
template <>
struct lanes_of<2> {
    using real = double __attribute__((vector_size(16)));
    using whole = std::int64_t __attribute__((vector_size(16)));
    using narrow = std::int32_t __attribute__((vector_size(8)));
};
template <>
struct lanes_of<4> {
    using real = double __attribute__((vector_size(32)));
    using whole = std::int64_t __attribute__((vector_size(32)));
    using narrow = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct lanes_of<8> {
    using real = double __attribute__((vector_size(64)));
    using whole = std::int64_t __attribute__((vector_size(64)));
    using narrow = std::int32_t __attribute__((vector_size(32)));
};

template <class Int>
Int sign_of_whole(Int v) {
    return (v > 0) - (v < 0);
}

// The sign of a real as a real and as a lane: -1, 0 or +1.
template <class Real>
Real sign_real(Real v) {
    return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}
template <class Real>
lane sign_lane(Real v) {
    return lane(v > 0) - lane(v < 0);
}

// direction_of the signs of (x, y), from the reals' comparisons as masks: the signs are not
// formed first.
lane direction_of_reals(double x, double y) {
    const lane right = -lane(x > 0), left = -lane(x < 0), up = -lane(y > 0), down = -lane(y < 0);
    const lane J = down - up;
    return (right & (2 + J)) | (left & (6 - J)) | (~(right | left) & ((up & 4) | (down & 8)));
}

// Whether a fly draws the favoured direction too, known before its draws. On the dung alone the
// sum never cancels; on the fly-eater alone it cancels only when the drawn direction is the
// dung's, which the draw itself tells. The page's compiler keeps the whole stage side by side
// only when this has no branch.
lane sum_drawn(lane NUM, lane on_dung, lane on_enemy) {
    if constexpr (WIDE_LANES) {
        return lane((NUM == 0) & !((on_enemy != 0) & (on_dung == 0)));
    } else {
        return NUM == 0 && !(on_enemy && !on_dung);
    }
}

// Working values of each fly of a batch, by its place in the batch; SIZE flies at most.
template <int SIZE>
struct batch {
    int X[SIZE], Y[SIZE];
    // The signs toward the dung and away from the fly-eater; (0, 0) on the target itself.
    // Integers as wide as the reals beside them, so that many flies side by side compare and
    // choose them in the same lanes.
    lane shit_sx[SIZE], shit_sy[SIZE], enemy_sx[SIZE], enemy_sy[SIZE];
    double shit_weight[SIZE], enemy_weight[SIZE];
    lane NUM[SIZE]; // the favoured direction, 0 while it is still to be drawn
    double favoured[SIZE], rest[SIZE];
    lane extra[SIZE]; // draws before the weighted draw's
    int first_draw[SIZE];
    double R[SIZE];
    int drawn[SIZE]; // the direction of the weighted draw
    // Flies whose directions or sum come from draws, in index order.
    int listed[SIZE];
    int listed_count;
    // At most three directions drawn and the weighted draw, for every fly.
    double draws[4 * SIZE];
};

// The weights, the signs, the sum and the favoured direction of every fly, side by side. A fly
// on a target, or whose sum cancels, goes on the list: its directions are drawn.
template <int SIZE>
[[gnu::always_inline]] inline void weigh_flies(batch<SIZE>& b, int from, int to) {
    const int shit_x = SHITX, shit_y = SHITY, enemy_x = ENEMYX, enemy_y = ENEMYY;
    const double hungry = HUNGRY, fear = FEAR;
    const double shit_xr = shit_x, shit_yr = shit_y, enemy_xr = enemy_x, enemy_yr = enemy_y;
    for (int f = from; f < to; ++f) {
        const int X = b.X[f];
        const int Y = b.Y[f];
        b.shit_weight[f] = target_weight(hungry, distance(shit_x, shit_y, X, Y));
        b.enemy_weight[f] = target_weight(fear, distance(enemy_x, enemy_y, X, Y));
        combined c;
        if constexpr (WIDE_LANES) {
            // The signs from the differences as reals (exact, for integers), in the reals'
            // lanes; the sum takes them as reals, with no conversion.
            const double Xr = X, Yr = Y;
            const double to_shit_x = shit_xr - Xr, to_shit_y = shit_yr - Yr;
            const double from_enemy_x = Xr - enemy_xr, from_enemy_y = Yr - enemy_yr;
            b.shit_sx[f] = sign_lane(to_shit_x);
            b.shit_sy[f] = sign_lane(to_shit_y);
            b.enemy_sx[f] = sign_lane(from_enemy_x);
            b.enemy_sy[f] = sign_lane(from_enemy_y);
            const bool same = (b.shit_sx[f] == b.enemy_sx[f]) & (b.shit_sy[f] == b.enemy_sy[f]);
            c = combine(same, sign_real(to_shit_x), sign_real(to_shit_y), sign_real(from_enemy_x),
                        sign_real(from_enemy_y), b.shit_weight[f], b.enemy_weight[f]);
        } else {
            b.shit_sx[f] = sign_of_whole(shit_x - X);
            b.shit_sy[f] = sign_of_whole(shit_y - Y);
            b.enemy_sx[f] = sign_of_whole(X - enemy_x);
            b.enemy_sy[f] = sign_of_whole(Y - enemy_y);
            const bool same = (b.shit_sx[f] == b.enemy_sx[f]) & (b.shit_sy[f] == b.enemy_sy[f]);
            c = combine(same, b.shit_sx[f], b.shit_sy[f], b.enemy_sx[f], b.enemy_sy[f],
                        b.shit_weight[f], b.enemy_weight[f]);
        }
        b.NUM[f] = direction_of_reals(c.cx, c.cy);
        b.favoured[f] = favoured_weight(c.cx, c.cy);
        b.rest[f] = rest_weight(b.favoured[f]);
        const lane on_dung = (b.shit_sx[f] | b.shit_sy[f]) == 0;
        const lane on_enemy = (b.enemy_sx[f] | b.enemy_sy[f]) == 0;
        b.extra[f] = on_dung + on_enemy + sum_drawn(b.NUM[f], on_dung, on_enemy);
    }
}

// The flies a few at a time, each few followed by as many draws: whatever else each fly draws,
// the first draws of the batch are its next values in any case. The generator's chain of integer
// operations then runs beside the roots and quotients, which wait for their own unit. Two
// vectors' worth of flies at a time measured fastest with AVX2 and AVX-512; the x86-64 baseline
// and the page's build, two reals a vector, measured faster with the whole batch at once.
template <int SIZE, int W>
[[gnu::always_inline]] inline void weigh(batch<SIZE>& b, int count) {
    constexpr int RUN = W >= 4 && !WIDE_LANES ? 2 * W : SIZE;
    for (int from = 0; from < count; from += RUN) {
        const int to = from + RUN < count ? from + RUN : count;
        weigh_flies(b, from, to);
        random_reals(&b.draws[from], to - from);
    }
    int extras = 0;
    for (int f = 0; f < count; ++f) {
        extras += static_cast<int>(b.extra[f]);
    }
    b.listed_count = 0;
    if (extras != 0) {
        for (int f = 0; f < count; ++f) {
            b.listed[b.listed_count] = f;
            b.listed_count += b.extra[f] != 0;
        }
    }
}

template <int SIZE>
bool on_dung(const batch<SIZE>& b, int f) {
    return (b.shit_sx[f] | b.shit_sy[f]) == 0;
}
template <int SIZE>
bool on_enemy(const batch<SIZE>& b, int f) {
    return (b.enemy_sx[f] | b.enemy_sy[f]) == 0;
}

// The draws of the batch, fly after fly in the order of single steps: the directions drawn by
// XYTONUM, then the weighted draw. One draw a fly is taken already, beside the weights. Unless a
// fly stands on the fly-eater alone, the number of draws of every fly is known, and the
// generator runs on in one go for the rest.
template <int SIZE>
[[gnu::always_inline]] inline void draw(batch<SIZE>& b, int count) {
    bool known = true;
    for (int i = 0; i < b.listed_count; ++i) {
        const int f = b.listed[i];
        known &= !(on_enemy(b, f) && !on_dung(b, f));
    }
    int taken = 0;
    if (b.listed_count == 0) {
        // One draw a fly, the weighted draw's, in place: all taken already.
        return;
    }
    if (known) [[likely]] {
        // Only the listed flies take more than one draw: the others' places follow from theirs.
        for (int i = 0; i < b.listed_count; ++i) {
            const int f = b.listed[i];
            b.first_draw[f] = f + taken;
            taken += static_cast<int>(b.extra[f]);
        }
        random_reals(&b.draws[count], taken);
        return;
    }
    // The draws up to count are taken already.
    int generated = count;
    const auto take_up_to = [&](int n) {
        if (n > generated) {
            random_reals(&b.draws[generated], n - generated);
            generated = n;
        }
    };
    for (int f = 0; f < count; ++f) {
        b.first_draw[f] = taken;
        if (on_enemy(b, f) && !on_dung(b, f)) {
            // The sum cancels when the drawn direction is the dung's: then the favoured
            // direction is drawn as well.
            take_up_to(taken + 1);
            b.extra[f] =
                1 + (drawn_direction(b.draws[taken]) == direction_of(b.shit_sx[f], b.shit_sy[f]));
        }
        const int extra = static_cast<int>(b.extra[f]);
        take_up_to(taken + 1 + extra);
        taken += 1 + extra;
    }
}

// One fly at a time, a direction and its steps are looked up: the table lookups are shorter
// than the masks, which pay only side by side.
template <class Int>
int sign_pair(Int I, Int J) {
    return detail::SIGN_PAIRS[static_cast<std::size_t>(J + 1)][static_cast<std::size_t>(I + 1)];
}
// The steps of direction n (1 ... 8) at [n], (0, 0) at [0].
constexpr std::array<std::array<int, 2>, 9> STEP_OF = [] {
    std::array<std::array<int, 2>, 9> steps{};
    for (int n = 1; n <= 8; ++n) {
        steps[static_cast<std::size_t>(n)] = {STEPS[n - 1][0], STEPS[n - 1][1]};
    }
    return steps;
}();

// The listed flies again, one by one, with their drawn directions, through the same rules.
// Most of them need no new sum: a fly on the dung alone keeps its weights unless it drew the
// fly-eater's direction (one time in eight), and a sum that cancels off the targets only takes
// its drawn direction. Only the others take the roots and the quotient again, after the draws.
template <int SIZE>
[[gnu::always_inline]] inline void redo_listed(batch<SIZE>& b) {
    for (int i = 0; i < b.listed_count; ++i) {
        const int f = b.listed[i];
        // A fly's own draws, in the order XYTONUM takes them: the dung's direction when it
        // stands on the dung, the fly-eater's when on the fly-eater, the favoured one when the
        // sum cancels. Past the two shortcuts, selects rather than branches: which of them a
        // fly takes is not predictable, and every index read lies within the fly's draws.
        const double* const draws = &b.draws[b.first_draw[f]];
        const int dung_drawn = on_dung(b, f);
        const int enemy_drawn = on_enemy(b, f);
        const int drawn_shit = drawn_direction(draws[0]);
        if (!enemy_drawn) [[likely]] {
            // A sum that cancels, the fly on neither target: its one draw is the favoured
            // direction, and its weights are those of the sum of zero it has.
            if (!dung_drawn) {
                b.NUM[f] = drawn_shit;
                continue;
            }
            // On the dung alone the dung's weight is 0, so any drawn direction but the
            // fly-eater's leaves the sum as it was (but for the sign of a zero term, which
            // neither its direction nor its length sees): the fly keeps what it has.
            if (drawn_shit != sign_pair(b.enemy_sx[f], b.enemy_sy[f])) {
                continue;
            }
        }
        const int drawn_enemy = drawn_direction(draws[dung_drawn]);
        const int drawn_sum = drawn_direction(draws[dung_drawn + enemy_drawn]);
        const int shit = dung_drawn ? drawn_shit : sign_pair(b.shit_sx[f], b.shit_sy[f]);
        const int enemy = enemy_drawn ? drawn_enemy : sign_pair(b.enemy_sx[f], b.enemy_sy[f]);
        const auto& shit_step = STEP_OF[static_cast<std::size_t>(shit)];
        const auto& enemy_step = STEP_OF[static_cast<std::size_t>(enemy)];
        const combined c = combine(shit == enemy, shit_step[0], shit_step[1], enemy_step[0],
                                   enemy_step[1], b.shit_weight[f], b.enemy_weight[f]);
        const int summed = sign_pair(sign_of(c.cx), sign_of(c.cy));
        const int sum_drawn = summed == 0;
        const int NUM = sum_drawn ? drawn_sum : summed;
        const int taken = dung_drawn + enemy_drawn + sum_drawn;
        if (taken != b.extra[f]) [[unlikely]] {
            range_fail("step draws", taken, b.extra[f], b.extra[f]);
        }
        b.NUM[f] = NUM;
        b.favoured[f] = favoured_weight(c.cx, c.cy);
        b.rest[f] = rest_weight(b.favoured[f]);
    }
}

// The weighted draw and the move of every fly, side by side: each axis turns back by itself
// when the step would reach the border line.
template <int SIZE, int W>
[[gnu::always_inline]] inline void move(batch<SIZE>& b, int count) {
    // Without extra draws, the draws are the weighted draws.
    const double* R = b.draws;
    if (b.listed_count != 0) {
        // Each fly's weighted draw comes after the extra draws of the flies up to it: a running
        // sum of the draw counts.
        int taken = 0;
        for (int f = 0; f < count; ++f) {
            taken += static_cast<int>(b.extra[f]);
            b.R[f] = b.draws[f + taken];
        }
        R = b.R;
    }
    using real = typename lanes_of<W>::real;
    using whole = typename lanes_of<W>::whole;
    using narrow = typename lanes_of<W>::narrow;
    int f = 0;
    for (; f + W <= count; f += W) {
        real draw, favoured, rest;
        std::memcpy(&draw, &R[f], sizeof draw);
        std::memcpy(&favoured, &b.favoured[f], sizeof favoured);
        std::memcpy(&rest, &b.rest[f], sizeof rest);
        whole NUM;
        if constexpr (WIDE_LANES) {
            std::memcpy(&NUM, &b.NUM[f], sizeof NUM);
        } else {
            narrow NUM32;
            std::memcpy(&NUM32, &b.NUM[f], sizeof NUM32);
            NUM = __builtin_convertvector(NUM32, whole);
        }
        // The weight of k, the favoured one at NUM and the rest elsewhere, chosen bit by bit.
        real weight[8];
#pragma GCC unroll 8
        for (int k = 1; k <= 7; ++k) {
            const whole favoured_here = NUM == (whole{} + k);
            weight[k] = (real)((favoured_here & (whole)favoured) | (~favoured_here & (whole)rest));
        }
        // As pick_direction: the remainders first, then the choice backwards.
        real remainder[8];
        remainder[1] = draw;
#pragma GCC unroll 8
        for (int k = 2; k <= 7; ++k) {
            remainder[k] = remainder[k - 1] - weight[k - 1];
        }
        whole n = whole{} + 8;
#pragma GCC unroll 8
        for (int k = 7; k >= 1; --k) {
            const whole here = remainder[k] <= weight[k];
            n = (here & (whole{} + k)) | (~here & n);
        }
        const narrow n32 = __builtin_convertvector(n, narrow);
        std::memcpy(&b.drawn[f], &n32, sizeof n32);
    }
    for (; f < count; ++f) {
        const double favoured = b.favoured[f];
        const double rest = b.rest[f];
        // The favoured direction as wide as the weights it is chosen by.
        const pick_number NUM = static_cast<pick_number>(b.NUM[f]);
        b.drawn[f] = static_cast<int>(pick_direction<pick_number>(
            R[f], [&](pick_number k) { return k == NUM ? favoured : rest; }));
    }
    for (f = 0; f < count; ++f) {
        const int n = b.drawn[f];
        b.X[f] = move_axis(b.X[f], step_of(n, 0), MINX, MAXX);
        b.Y[f] = move_axis(b.Y[f], step_of(n, 1), MINY, MAXY);
    }
}

template <int SIZE>
void weights_of(const batch<SIZE>& b, int f, double (&VER)[9]) {
    for (double& weight : VER) {
        weight = b.rest[f];
    }
    VER[0] = 0;
    VER[b.NUM[f]] = b.favoured[f]; // 1 ... 8 by now
}

// The weights of every fly to the test hook, and the last fly's into DIRECTIONS, as after a
// step of that fly alone.
template <int SIZE>
[[gnu::always_inline]] inline void finish_weights(const batch<SIZE>& b, int count) {
    if (WEIGHTS_HOOK != nullptr) [[unlikely]] {
        double VER[9];
        for (int f = 0; f < count; ++f) {
            weights_of(b, f, VER);
            WEIGHTS_HOOK(VER);
        }
    }
    const int last = count - 1;
    for (int k = 1; k <= 8; ++k) {
        DIRECTIONS[k].VER = b.rest[last];
    }
    DIRECTIONS[static_cast<int>(b.NUM[last])].VER = b.favoured[last];
}

// The new positions into the flies. The stores are checked all at once, which the compiler can
// do side by side, and the first fly out of range is named.
template <int SIZE>
[[gnu::always_inline]] inline void store_flies(const batch<SIZE>& b, PIXOBJECT* flies, int count) {
    int low = INT32_MAX;
    int high = INT32_MIN;
    for (int f = 0; f < count; ++f) {
        low = low < b.X[f] ? low : b.X[f];
        low = low < b.Y[f] ? low : b.Y[f];
        high = high > b.X[f] ? high : b.X[f];
        high = high > b.Y[f] ? high : b.Y[f];
    }
    if (low < INT16_MIN || high > INT16_MAX) [[unlikely]] {
        for (int f = 0; f < count; ++f) {
            narrow<std::int16_t>(b.X[f], "fly X");
            narrow<std::int16_t>(b.Y[f], "fly Y");
        }
    }
    for (int f = 0; f < count; ++f) {
        flies[f].X = static_cast<std::int16_t>(b.X[f]);
        flies[f].Y = static_cast<std::int16_t>(b.Y[f]);
    }
}

// The whole step of a batch, written once and compiled into every build below.
template <int SIZE, int W>
[[gnu::always_inline]] inline void step_stages(PIXOBJECT* flies, int count, batch_moves* moves) {
    batch<SIZE> b;
    for (int f = 0; f < count; ++f) {
        b.X[f] = flies[f].X;
        b.Y[f] = flies[f].Y;
    }
    if (moves != nullptr) {
        for (int f = 0; f < count; ++f) {
            moves->from_x[f] = b.X[f];
            moves->from_y[f] = b.Y[f];
        }
    }
    weigh<SIZE, W>(b, count);
    draw(b, count);
    redo_listed(b);
    move<SIZE, W>(b, count);
    store_flies(b, flies, count);
    if (moves != nullptr) {
        for (int f = 0; f < count; ++f) {
            moves->to_x[f] = b.X[f];
            moves->to_y[f] = b.Y[f];
        }
    }
    finish_weights(b, count);
}

// A whole batch gets its own copy with the count known, without the loops' remainders. W is the
// number of reals a vector of the weighted draw: those of the build's registers, or two
// registers' worth in the page's build.
template <int W>
[[gnu::always_inline]] inline void step_any(PIXOBJECT* flies, int count, batch_moves* moves) {
    if (count == STEP_BATCH) {
        step_stages<STEP_BATCH, W>(flies, STEP_BATCH, moves);
    } else {
        step_stages<STEP_BATCH, W>(flies, count, moves);
    }
}

using stepper = void (*)(PIXOBJECT*, int, batch_moves*);

// The page's compiler splits four reals a vector into pairs of its two-lane operations, and the
// weighted draw runs faster so: each pair's chain of remainders overlaps the other's.
void step_baseline(PIXOBJECT* flies, int count, batch_moves* moves) {
#if defined(__wasm_simd128__)
    step_any<4>(flies, count, moves);
#else
    step_any<2>(flies, count, moves);
#endif
}

// Every operation rounds as in the baseline build (no contraction, no reordering), so the wider
// builds give the same result bit for bit.
#if defined(__x86_64__)
[[gnu::target("avx2")]] void step_avx2(PIXOBJECT* flies, int count, batch_moves* moves) {
    step_any<4>(flies, count, moves);
}
// GCC takes the vector width with the instruction set; clang has its own attribute for it.
#if defined(__clang__)
#define AVX512_BUILD gnu::target("avx512f,avx512dq,avx512vl,avx512bw"), clang::min_vector_width(512)
#else
#define AVX512_BUILD gnu::target("avx512f,avx512dq,avx512vl,avx512bw,prefer-vector-width=512")
#endif
[[AVX512_BUILD]] void step_avx512(PIXOBJECT* flies, int count, batch_moves* moves) {
    step_any<8>(flies, count, moves);
}
#endif

stepper function_of(step_clone clone) {
#if defined(__x86_64__)
    switch (clone) {
    case step_clone::avx2:
        return step_avx2;
    case step_clone::avx512:
        return step_avx512;
    case step_clone::baseline:
        break;
    }
#endif
    static_cast<void>(clone);
    return step_baseline;
}

step_clone best_clone() {
    for (const step_clone clone : {step_clone::avx512, step_clone::avx2}) {
        if (step_clone_available(clone)) {
            return clone;
        }
    }
    return step_clone::baseline;
}

struct clone_choice {
    step_clone clone;
    stepper step;
};

clone_choice& CHOICE() {
    static clone_choice choice = {best_clone(), function_of(best_clone())};
    return choice;
}

} // namespace

double DISTANCESHIT(double I, double J) {
    return distance(SHITX, SHITY, I, J);
}

double DISTANCEENEMY(double I, double J) {
    return distance(ENEMYX, ENEMYY, I, J);
}

std::uint8_t PIXDIRECT() {
    double VER[8];
    for (int k = 1; k <= 7; ++k) {
        VER[k] = DIRECTIONS[k].VER;
    }
    const double R = RANDOMREAL();
    return static_cast<std::uint8_t>(pick_direction<int>(R, [&](int k) { return VER[k]; }));
}

void PIXSTEP(PIXOBJECT& fly) {
    step_flies(&fly, 1);
}

void step_flies(PIXOBJECT* flies, int count, batch_moves* moves) {
    if (count < 1 || count > STEP_BATCH) [[unlikely]] {
        range_fail("step_flies count", count, 1, STEP_BATCH);
    }
    CHOICE().step(flies, count, moves);
}

const char* step_clone_name(step_clone clone) {
    switch (clone) {
    case step_clone::avx2:
        return "avx2";
    case step_clone::avx512:
        return "avx512";
    case step_clone::baseline:
        break;
    }
#if defined(__wasm_simd128__)
    return "simd128"; // the page's build: WebAssembly's 128-bit operations
#else
    return "baseline";
#endif
}

bool step_clone_available(step_clone clone) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (clone) {
    case step_clone::avx2:
        return __builtin_cpu_supports("avx2");
    case step_clone::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    case step_clone::baseline:
        return true;
    }
    return false;
#else
    return clone == step_clone::baseline;
#endif
}

bool use_step_clone(step_clone clone) {
    if (!step_clone_available(clone)) {
        return false;
    }
    CHOICE() = {clone, function_of(clone)};
    return true;
}

step_clone current_step_clone() {
    return CHOICE().clone;
}

void set_weights_hook(weights_hook hook) {
    WEIGHTS_HOOK = hook;
}

} // namespace flyswarm
