// SPDX-License-Identifier: MIT
// The direction table, SIGN and the lookup from signs to a direction number.
#include "model/model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace flyswarm {
namespace {

TEST(Directions, TableRunsClockwiseFromUpRight) {
    INITDIRECTIONS();
    constexpr std::array<std::array<int, 2>, 8> expected = {
        {{+1, -1}, {+1, 0}, {+1, +1}, {0, +1}, {-1, +1}, {-1, 0}, {-1, -1}, {0, -1}}};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(DIRECTIONS[n].X, expected[static_cast<std::size_t>(n - 1)][0]) << n;
        EXPECT_EQ(DIRECTIONS[n].Y, expected[static_cast<std::size_t>(n - 1)][1]) << n;
        // n and n + 4 are opposite.
        const int o = (n + 3) % 8 + 1;
        // The wrap keeps o inside 1 to 8: n = 4 gives 7 % 8 + 1 = 8, and n = 5 gives 8 % 8 + 1 =
        // 1.
        EXPECT_EQ(DIRECTIONS[n].X, -DIRECTIONS[o].X) << n;
        EXPECT_EQ(DIRECTIONS[n].Y, -DIRECTIONS[o].Y) << n;
    }
}

TEST(Directions, RefillingKeepsTheTableAndLeavesTheWeights) {
    INITDIRECTIONS();
    for (int n = 1; n <= 8; ++n) {
        // The weights run from -2.5 to 8, all different and none zero, so a refill that cleared or
        // shuffled them would show. Each is exact in binary, which lets the check below use plain
        // equality.
        DIRECTIONS[n].VER = n * 1.5 - 4;
    }
    INITDIRECTIONS();
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(DIRECTIONS[n].VER, n * 1.5 - 4) << n;
        EXPECT_EQ(XYTONUM(DIRECTIONS[n].X, DIRECTIONS[n].Y), n);
    }
}

TEST(Sign, ExactZeroOnly) {
    struct {
        double n;
        int sign;
    } const cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {std::numeric_limits<double>::denorm_min(), +1},
        {-std::numeric_limits<double>::denorm_min(), -1},
        {-0.5, -1},
        {1e300, +1},
        {-498.0, -1},
    };
    for (const auto& c : cases) {
        // A tolerance around zero would fail on the denormals, and truncating to an integer first
        // would turn -0.5 into 0.
        EXPECT_EQ(SIGN(c.n), c.sign) << c.n;
    }
}

TEST(Xytonum, NineSignPairs) {
    INITDIRECTIONS();
    // Laid out as on screen: J = -1 on top.
    constexpr int grid[3][3] = {{7, 8, 1}, {6, 0, 2}, {5, 4, 3}};
    static const double script[] = {0.5};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            // Set again for every pair, so the draw count starts from 0 each time: (0, 0) comes
            // fifth, and the pairs after it still expect no draws.
            RANDOMSCRIPT(script);
            const int got = XYTONUM(static_cast<std::int8_t>(i), static_cast<std::int8_t>(j));
            if (i == 0 && j == 0) {
                EXPECT_EQ(got, 5); // the draw 0.5 picks direction 5
                EXPECT_EQ(RANDOMDRAWS(), 1u);
            } else {
                EXPECT_EQ(got, grid[j + 1][i + 1]) << i << "," << j;
                EXPECT_EQ(RANDOMDRAWS(), 0u) << i << "," << j;
            }
        }
    }
}

TEST(Xytonum, PairsNoStepHasAreDrawnAtRandom) {
    INITDIRECTIONS();
    // The expected numbers follow 1 + floor(draw * 8): 0.0 gives 1, 0.999 gives 8 (from 7.992) and
    // 0.3 gives 3 (from 2.4).
    static const double script[] = {0.0, 0.999, 0.3};
    RANDOMSCRIPT(script);
    EXPECT_EQ(XYTONUM(0, 0), 1);
    // Reduced to its signs, (2, 0) would give 2 and (-1, 5) below would give 5.
    EXPECT_EQ(XYTONUM(2, 0), 8);
    EXPECT_EQ(XYTONUM(-1, 5), 3);
    EXPECT_EQ(RANDOMDRAWS(), 3u);
}

TEST(Xytonum, ZeroPairIsUniform) {
    INITDIRECTIONS();
    // The fixed seed makes the tally the same on every run, so the tail bound cannot fail now and
    // then by chance.
    RANDOMSEED(2026);
    const int count = 80000;
    std::array<int, 9> seen{};
    for (int i = 0; i < count; ++i) {
        ++seen[XYTONUM(0, 0)];
    }
    EXPECT_EQ(RANDOMDRAWS(), static_cast<std::uint64_t>(count));
    EXPECT_EQ(seen[0], 0);
    // Chi-square with 7 degrees of freedom; 24.3 is the 0.1 % tail.
    double chi2 = 0;
    for (int n = 1; n <= 8; ++n) {
        const double expected = count / 8.0;
        // With 10000 expected per direction, a count that is off by 100 adds 1 to the sum.
        chi2 += (seen[static_cast<std::size_t>(n)] - expected) *
                (seen[static_cast<std::size_t>(n)] - expected) / expected;
    }
    EXPECT_LT(chi2, 24.3);
}

} // namespace
} // namespace flyswarm
