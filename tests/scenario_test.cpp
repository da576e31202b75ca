// SPDX-License-Identifier: MIT
// The scenario's ten draws and the placing of the flies.
#include "model/model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace flyswarm {
namespace {

// A draw that RANDOMINT(n) turns into k.
constexpr double draw_for(int k, int n) {
    // The draw falls in the middle of slot k of n, with k counted from 0, so rounding cannot push
    // it into a neighbouring slot. For k = 2 and n = 9 it is 2.5 / 9, about 0.278; times 9 that is
    // 2.5 again, which truncates to 2.
    return (k + 0.5) / n;
}

struct scenario_case {
    const char* name;
    std::array<int, 10> k; // the integer each of the ten draws must give
    // In the order BEGINX, BEGINY, SHITX, SHITY, ENEMYX, ENEMYY, PIXNUMBER, SENS. In the cases
    // below a value is its k plus one, since the draws count from 0 and the scenario from 1.
    std::array<int, 8> values;
    double hungry, fear;
};

// Test names show the case, not its bytes.
void PrintTo(const scenario_case& c, std::ostream* out) {
    *out << c.name;
}

class ScenarioOrder : public ::testing::TestWithParam<scenario_case> {};

TEST_P(ScenarioOrder, TenDrawsInTableOrder) {
    const scenario_case& c = GetParam();
    // The range of each draw, in the order drawn: three x, y pairs, the number of flies, SENS,
    // then hunger and fear in tenths. A changed order or range in INPUTVARIABLES has to be matched
    // here.
    constexpr std::array<int, 10> n = {498, 463, 498, 463, 498, 463, 499, 999, 9, 9};
    std::array<double, 10> script{};
    for (std::size_t i = 0; i < 10; ++i) {
        script[i] = draw_for(c.k[i], n[i]);
    }
    RANDOMSCRIPT(script);
    INPUTVARIABLES();
    // The count pins that nothing is drawn twice or skipped, which would shift the values after
    // it.
    EXPECT_EQ(RANDOMDRAWS(), 10u);
    const std::array<int, 8> got = {BEGINX, BEGINY, SHITX, SHITY, ENEMYX, ENEMYY, PIXNUMBER, SENS};
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(HUNGRY, c.hungry);
    EXPECT_EQ(FEAR, c.fear);
}

// The first two cases reach both ends of the ranges: k = 0 gives 1 or 0.1, while 497 out of 498
// gives 498 and 8 out of 9 gives 0.9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioOrder,
    ::testing::Values(
        scenario_case{"lowest", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, 0.1, 0.1},
        scenario_case{"highest",
                      {497, 462, 497, 462, 497, 462, 498, 998, 8, 8},
                      {498, 463, 498, 463, 498, 463, 499, 999},
                      0.9,
                      0.9},
        // Every value different, so a draw taken out of order shows.
        scenario_case{"distinct",
                      {10, 20, 30, 40, 50, 60, 70, 80, 2, 6},
                      {11, 21, 31, 41, 51, 61, 71, 81},
                      0.3,
                      0.7}),
    [](const auto& test) { return test.param.name; });

TEST(Scenario, HungerAndFearAreTheRealsNearestToTenths) {
    for (int k = 1; k <= 9; ++k) {
        // Fear runs against hunger, so swapping the last two draws shows except at k = 5. For k =
        // 1 the integers are 0 and 8, giving 0.1 and 0.9.
        const double script[] = {0, 0, 0, 0, 0, 0, 0, 0, draw_for(k - 1, 9), draw_for(9 - k, 9)};
        RANDOMSCRIPT(script);
        INPUTVARIABLES();
        // The comparison is exact on purpose. Dividing 3 by 10.0 gives the double nearest to 0.3,
        // whereas 3 * 0.1 lands one step above it and would fail.
        EXPECT_EQ(HUNGRY, k / 10.0) << k;
        EXPECT_EQ(FEAR, (10 - k) / 10.0) << k;
    }
}

TEST(Scenario, SeededScenariosStayInTheirRanges) {
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        RANDOMSEED(seed);
        INPUTVARIABLES();
        for (const int x : {BEGINX, SHITX, ENEMYX}) {
            ASSERT_GE(x, 1);
            ASSERT_LE(x, 498);
        }
        for (const int y : {BEGINY, SHITY, ENEMYY}) {
            ASSERT_GE(y, 1);
            ASSERT_LE(y, 463);
        }
        ASSERT_GE(PIXNUMBER, 1);
        ASSERT_LE(PIXNUMBER, 499);
        ASSERT_GE(SENS, 1);
        ASSERT_LE(SENS, 999);
        ASSERT_GE(HUNGRY, 0.1);
        ASSERT_LE(HUNGRY, 0.9);
        ASSERT_GE(FEAR, 0.1);
        ASSERT_LE(FEAR, 0.9);
    }
}

class Placement : public ::testing::TestWithParam<int> {};

TEST_P(Placement, PlacesExactlyTheFirstPixnumberFlies) {
    // A marker that differs from the placed X and Y in the fields compared below, so a write past
    // the last fly shows.
    const PIXOBJECT untouched{-7, -7, -7};
    for (int i = 1; i <= 1000; ++i) {
        PIXELS[i] = untouched;
    }
    PIXNUMBER = static_cast<std::int16_t>(GetParam());
    BEGINX = 7;
    BEGINY = 300;
    RANDOMSEED(1);
    INITPIXELS();
    // Placing uses no random numbers, as the flies all start at (BEGINX, BEGINY); a draw here
    // would shift the random sequence of the steps that follow.
    EXPECT_EQ(RANDOMDRAWS(), 0u);
    for (int i = 1; i <= 1000; ++i) {
        const PIXOBJECT& p = PIXELS[i];
        if (i <= PIXNUMBER) {
            ASSERT_EQ(p.X, 7) << i;
            ASSERT_EQ(p.Y, 300) << i;
            ASSERT_EQ(p.COLOR, PIXCOLOR) << i;
        } else {
            ASSERT_EQ(p.X, untouched.X) << i;
            ASSERT_EQ(p.Y, untouched.Y) << i;
            ASSERT_EQ(p.COLOR, untouched.COLOR) << i;
        }
    }
}

// 1 and 499 are the smallest and largest counts that INPUTVARIABLES can give.
INSTANTIATE_TEST_SUITE_P(Counts, Placement, ::testing::Values(1, 2, 250, 499));

} // namespace
} // namespace flyswarm
