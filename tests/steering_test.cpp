// SPDX-License-Identifier: MIT
// The steering step: weights, favoured direction, weighted draw and the move with reflection.
#include "model/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace flyswarm {
namespace {

struct point {
    int x, y;
};

// Sets only what a single step needs; the start point, PIXNUMBER and SENS keep their old values,
// because these tests hand their own fly to PIXSTEP.
void set_scenario(point dung, point enemy, double hungry, double fear) {
    SHITX = static_cast<std::int16_t>(dung.x);
    SHITY = static_cast<std::int16_t>(dung.y);
    ENEMYX = static_cast<std::int16_t>(enemy.x);
    ENEMYY = static_cast<std::int16_t>(enemy.y);
    HUNGRY = hungry;
    FEAR = fear;
    INITDIRECTIONS();
}

// A draw that RANDOMINT(8) turns into direction n.
constexpr double direction_draw(int n) {
    // The middle of eighth n, with n from 1 to 8. For n = 3 it is 0.3125, and times 8 that is 2.5,
    // which truncates to 2 and counts as direction 3. With eight equal weights the same draw also
    // makes PIXDIRECT choose n.
    return (n - 0.5) / 8;
}

// Six significant digits, as the worked values are given.
void expect_six_digits(double got, double expected, const char* what) {
    // The tolerance is relative, at least half a unit of the sixth digit. The absolute value keeps
    // it positive for negative weights such as -0.00929794, and the small constant keeps it above
    // zero when the expected value is 0.
    EXPECT_NEAR(got, expected, std::abs(expected) * 5e-6 + 1e-12) << what;
}

TEST(Distance, ToEachTarget) {
    // The targets lie 3 and 4 apart, so the distance is exactly 5. From either point one target is
    // at 5 and the other at 0, so mixing up the two functions fails.
    set_scenario({103, 104}, {100, 100}, 0.5, 0.5);
    EXPECT_EQ(DISTANCESHIT(100, 100), 5.0);
    EXPECT_EQ(DISTANCESHIT(103, 104), 0.0);
    EXPECT_EQ(DISTANCEENEMY(103, 104), 5.0);
    EXPECT_EQ(DISTANCEENEMY(100, 100), 0.0);
}

struct step_case {
    const char* name;
    point fly, dung, enemy;
    double hungry, fear;
    // The last draw picks the move from the weights. Those before it choose a direction where the
    // geometry gives none: when the fly stands on a target, or when the two terms cancel.
    std::vector<double> draws;
    int favoured;
    // The pair belongs together: with p the favoured weight minus the other, the other is (1 - p)
    // / 8. For 0.186872 and 0.116161, p is 0.070711 and (1 - 0.070711) / 8 = 0.116161.
    double favoured_weight, other_weight;
    point after;
};

// Test names show the case, not its bytes.
void PrintTo(const step_case& c, std::ostream* out) {
    *out << c.name << ": fly (" << c.fly.x << ", " << c.fly.y << "), dung (" << c.dung.x << ", "
         << c.dung.y << "), fly-eater (" << c.enemy.x << ", " << c.enemy.y << "), hunger "
         << c.hungry << ", fear " << c.fear;
}

class Step : public ::testing::TestWithParam<step_case> {};

TEST_P(Step, WeightsDrawAndMove) {
    const step_case& c = GetParam();
    set_scenario(c.dung, c.enemy, c.hungry, c.fear);
    RANDOMSCRIPT(c.draws);
    PIXOBJECT fly{static_cast<std::int16_t>(c.fly.x), static_cast<std::int16_t>(c.fly.y), 7};
    PIXSTEP(fly);

    // The step must use up the script exactly, so a case also pins whether a direction had to be
    // drawn.
    EXPECT_EQ(RANDOMDRAWS(), c.draws.size());
    double sum = 0;
    // The next direction, with 8 wrapping round to 1, so it is never the favoured one.
    const int some_other = c.favoured % 8 + 1;
    for (int k = 1; k <= 8; ++k) {
        sum += DIRECTIONS[k].VER;
        if (k == c.favoured) {
            expect_six_digits(DIRECTIONS[k].VER, c.favoured_weight, "favoured weight");
        } else {
            expect_six_digits(DIRECTIONS[k].VER, c.other_weight, "other weight");
            // The other seven are equal to the bit.
            EXPECT_EQ(DIRECTIONS[k].VER, DIRECTIONS[some_other].VER) << k;
        }
    }
    // This holds even when the favoured weight exceeds 1: 1.06509 plus seven times -0.00929794 is
    // 1 within rounding.
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(fly.X, c.after.x);
    EXPECT_EQ(fly.Y, c.after.y);
    EXPECT_EQ(fly.COLOR, 7);
}

// The weights agree with terms of factor / sqrt(distance) added as vectors. In the first case both
// are 0.5 / sqrt(100) = 0.05, one to the right and one upward (y grows downward), so their sum has
// length 0.070711 and points to direction 1. The draw 0.1 is below that direction's 0.186872, so
// the fly moves to (251, 199). In the certain moves the length is about 1.074; directions 1 to 6
// are negative, so draws of 0.0 and 0.9999999 both reach 7.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Step,
    ::testing::Values(
        step_case{"two_terms_in_different_directions",
                  {250, 200},
                  {350, 200},
                  {250, 300},
                  0.5,
                  0.5,
                  {0.1},
                  1,
                  0.186872,
                  0.116161,
                  {251, 199}},
        step_case{"repulsion_replaces_attraction_in_the_same_direction",
                  {200, 200},
                  {300, 300},
                  {100, 100},
                  0.9,
                  0.1,
                  {0.3},
                  3,
                  0.145811,
                  0.122027,
                  {201, 201}},
        step_case{"small_second_term_makes_the_favoured_direction_diagonal",
                  {101, 100},
                  {100, 100},
                  {101, 400},
                  0.9,
                  0.1,
                  {0.5},
                  7,
                  0.912516,
                  0.0124977,
                  {100, 99}},
        step_case{"certain_move_low_draw",
                  {101, 101},
                  {100, 100},
                  {101, 400},
                  0.9,
                  0.1,
                  {0.0},
                  7,
                  1.06509,
                  -0.00929794,
                  {100, 100}},
        step_case{"certain_move_high_draw",
                  {101, 101},
                  {100, 100},
                  {101, 400},
                  0.9,
                  0.1,
                  {0.9999999},
                  7,
                  1.06509,
                  -0.00929794,
                  {100, 100}},
        // On the dung the attraction direction is drawn and weighs nothing.
        step_case{"on_the_dung",
                  {100, 100},
                  {100, 100},
                  {100, 300},
                  0.9,
                  0.5,
                  {direction_draw(3), 0.99},
                  8,
                  0.155936,
                  0.120581,
                  {100, 99}},
        step_case{"on_the_dung_drawn_toward_the_repulsion",
                  {100, 100},
                  {100, 100},
                  {100, 300},
                  0.9,
                  0.5,
                  {direction_draw(8), 0.99},
                  8,
                  0.186872,
                  0.116161,
                  {100, 99}},
        // On the fly-eater: a drawn repulsion direction that equals the attraction's wipes it,
        // and the favoured direction is drawn too.
        step_case{"on_the_enemy_same_direction",
                  {200, 200},
                  {300, 300},
                  {200, 200},
                  0.9,
                  0.5,
                  {direction_draw(3), direction_draw(1), 0.3},
                  1,
                  0.125,
                  0.125,
                  {201, 201}},
        step_case{"on_the_enemy_other_direction",
                  {200, 200},
                  {300, 300},
                  {200, 200},
                  0.9,
                  0.5,
                  {direction_draw(5), 0.33},
                  3,
                  0.21865,
                  0.111621,
                  {201, 201}},
        // Equal factors at equal distances in opposite directions cancel to an exact zero.
        step_case{"exact_cancellation",
                  {200, 180},
                  {150, 150},
                  {150, 150},
                  0.4,
                  0.4,
                  {direction_draw(6), 0.3},
                  6,
                  0.125,
                  0.125,
                  {201, 181}}),
    [](const auto& test) { return test.param.name; });

TEST(Step, ExactCancellationGivesExactlyOneEighth) {
    set_scenario({150, 150}, {150, 150}, 0.4, 0.4);
    // Points at different distances and angles, because the two terms must cancel to the last bit
    // wherever the fly is, not just where the numbers are round.
    for (const point p : {point{200, 180}, point{1, 1}, point{499, 3}, point{150, 464}}) {
        static const double draws[] = {0.7, 0.5};
        RANDOMSCRIPT(draws);
        PIXOBJECT fly{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 7};
        PIXSTEP(fly);
        // Two draws prove the exact zero: one for the favoured direction and one for the move. A
        // tiny remainder would already favour a direction and leave only one.
        EXPECT_EQ(RANDOMDRAWS(), 2u);
        for (int k = 1; k <= 8; ++k) {
            // Compared without tolerance, unlike the worked examples.
            EXPECT_EQ(DIRECTIONS[k].VER, 0.125) << p.x << "," << p.y << " k=" << k;
        }
    }
}

struct draw_case {
    double weights[8];
    double r;
    int direction;
};

// The weights are taken as a running sum from direction 1, and the first sum that reaches r wins.
// With weights 0.125 and 0.25, r = 0.375 equals the second sum and gives 2; r = 0.5 passes it, the
// zeros up to 7 add nothing, and 8 is left.
TEST(Pixdirect, BoundariesGoToTheLowerDirection) {
    const draw_case cases[] = {
        {{.125, .125, .125, .125, .125, .125, .125, .125}, 0.0, 1},
        {{.125, .125, .125, .125, .125, .125, .125, .125}, 0.125, 1},
        {{.125, .125, .125, .125, .125, .125, .125, .125}, 0.25, 2},
        {{.125, .125, .125, .125, .125, .125, .125, .125}, 0.3, 3},
        {{.125, .125, .125, .125, .125, .125, .125, .125}, 0.999, 8},
        {{.125, .25, 0, 0, 0, 0, 0, .625}, 0.375, 2},
        {{.125, .25, 0, 0, 0, 0, 0, .625}, 0.5, 8},
        {{.125, .25, 0, 0, 0, 0, 0, .625}, 0.0, 1},
        // Negative weights are passed over; the rest falls through to 8.
        {{-.01, -.01, -.01, -.01, -.01, -.01, -.01, 1.07}, 0.0, 8},
        {{-.01, -.01, 1.07, -.01, -.01, -.01, -.01, -.01}, 0.99, 3},
    };
    for (const draw_case& c : cases) {
        for (int k = 1; k <= 8; ++k) {
            // The table counts from 0 and DIRECTIONS from 1.
            DIRECTIONS[k].VER = c.weights[k - 1];
        }
        // Direction 8 takes whatever remains; its weight is never read.
        DIRECTIONS[8].VER = std::numeric_limits<double>::quiet_NaN();
        const double draw[] = {c.r};
        RANDOMSCRIPT(draw);
        EXPECT_EQ(PIXDIRECT(), c.direction) << "r=" << c.r;
        EXPECT_EQ(RANDOMDRAWS(), 1u);
    }
}

TEST(Step, ReflectionAtTheArenaEdge) {
    // Both targets on one point with equal factors: every weight is 1/8, so the second draw
    // picks the direction.
    set_scenario({250, 250}, {250, 250}, 0.5, 0.5);
    // A step over the edge goes one the other way instead, for x and y separately. From (1, 1)
    // direction 7 would reach (0, 0) and ends at (2, 2), while direction 1 keeps its x of 2 and
    // turns only y, from 0 to 2.
    struct {
        point from;
        int direction;
        point to;
    } const cases[] = {
        {{1, 1}, 7, {2, 2}},
        {{1, 1}, 1, {2, 2}},
        {{499, 200}, 2, {498, 200}},
        {{499, 464}, 3, {498, 463}},
        {{1, 300}, 5, {2, 301}},
        {{250, 464}, 4, {250, 463}},
        {{1, 1}, 8, {1, 2}},
        {{1, 464}, 6, {2, 464}},
        {{499, 1}, 4, {499, 2}},
        // Onto the extreme rows and columns: a fly reaches x = 1 and 499, y = 1 and 464.
        {{2, 200}, 6, {1, 200}},
        {{498, 300}, 2, {499, 300}},
        {{250, 2}, 8, {250, 1}},
        {{100, 463}, 4, {100, 464}},
        {{2, 2}, 7, {1, 1}},
        {{498, 463}, 3, {499, 464}},
    };
    for (const auto& c : cases) {
        // The first draw settles the favoured direction, which gains no weight here. The second
        // lies inside the wanted eighth: for direction 4 it is 0.4375, between the sums 0.375 and
        // 0.5.
        const double draws[] = {0.0, direction_draw(c.direction)};
        RANDOMSCRIPT(draws);
        PIXOBJECT fly{static_cast<std::int16_t>(c.from.x), static_cast<std::int16_t>(c.from.y), 7};
        PIXSTEP(fly);
        EXPECT_EQ(fly.X, c.to.x) << c.from.x << "," << c.from.y << " dir " << c.direction;
        EXPECT_EQ(fly.Y, c.to.y) << c.from.x << "," << c.from.y << " dir " << c.direction;
    }
}

TEST(Step, LeftoverWeightsHaveNoEffect) {
    // Values that would show in the result if a step read a weight before setting it; NaN in
    // particular spreads through sums.
    const double junk[] = {0.0, -1e9, 1e300, std::numeric_limits<double>::quiet_NaN(), 0.5};
    set_scenario({120, 80}, {300, 310}, 0.7, 0.3);
    // One point away from both targets, one on each target and one a diagonal step from the dung,
    // so the branches that draw extra directions are covered too.
    for (const point p : {point{250, 200}, point{120, 80}, point{300, 310}, point{121, 81}}) {
        std::vector<std::array<double, 8>> weights;
        std::vector<std::array<int, 2>> moves;
        for (const double j : junk) {
            for (int k = 1; k <= 8; ++k) {
                DIRECTIONS[k].VER = j;
            }
            // Four draws are more than the three of the longest worked case, so the same script
            // serves all the points.
            static const double draws[] = {0.3, 0.6, 0.45, 0.2};
            RANDOMSCRIPT(draws);
            PIXOBJECT fly{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 7};
            PIXSTEP(fly);
            // A copy is kept because the next round overwrites DIRECTIONS.
            std::array<double, 8> w{};
            for (int k = 1; k <= 8; ++k) {
                w[static_cast<std::size_t>(k - 1)] = DIRECTIONS[k].VER;
            }
            weights.push_back(w);
            moves.push_back({fly.X, fly.Y});
        }
        for (std::size_t i = 1; i < weights.size(); ++i) {
            // The round that started from zeros is the reference. NaN is unequal even to itself,
            // so one that leaked into the weights fails here as well.
            EXPECT_EQ(weights[i], weights[0]) << p.x << "," << p.y;
            EXPECT_EQ(moves[i], moves[0]) << p.x << "," << p.y;
        }
    }
}

} // namespace
} // namespace flyswarm
