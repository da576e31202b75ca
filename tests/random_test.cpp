// SPDX-License-Identifier: MIT
// The generator: one stream for both kinds of draw, reproducible from a seed, scriptable.
#include "model/model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace flyswarm {
namespace {

// Seeds the generator anew, so every call starts its stream from the beginning and leaves the
// shared generator COUNT draws into it.
std::vector<double> reals(std::uint64_t seed, int count) {
    RANDOMSEED(seed);
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(RANDOMREAL());
    }
    return out;
}

TEST(Random, SameSeedSameStreamOtherSeedOtherStream) {
    EXPECT_EQ(reals(42, 1000), reals(42, 1000));
    EXPECT_NE(reals(42, 1000), reals(43, 1000));
}

TEST(Random, IntegerDrawIsFloorOfTheSameRealDraw) {
    // Interleaving the two kinds must not change the stream: each is one value of it.
    const std::vector<double> r = reals(7, 3000);
    // Starts the same stream again, so draw i below must be built from r[i].
    RANDOMSEED(7);
    const std::array<int, 5> ns = {8, 9, 463, 498, 999};
    for (int i = 0; i < 3000; ++i) {
        // Ranges change with every draw while every third draw is a real, so the five ranges and
        // the two kinds meet in many orders. A value of 0.5 with n = 9 must give 4, the floor of
        // 4.5.
        const int n = ns[static_cast<std::size_t>(i) % ns.size()];
        if (i % 3 == 0) {
            ASSERT_EQ(RANDOMREAL(), r[static_cast<std::size_t>(i)]);
        } else {
            ASSERT_EQ(RANDOMINT(n),
                      static_cast<int>(std::floor(r[static_cast<std::size_t>(i)] * n)));
        }
    }
}

TEST(Random, RealsAreInUnitIntervalAndCarry53Bits) {
    RANDOMSEED(1);
    int odd_low_bit = 0;
    double sum = 0;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        const double r = RANDOMREAL();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        sum += r;
        // r * 2^53 is an integer; its last bit is random only when all 53 bits are used.
        odd_low_bit += static_cast<int>(std::fmod(std::ldexp(r, 53), 2.0) == 1.0);
    }
    // The mean of 200,000 uniform draws strays by about 0.00065, so 0.005 leaves ample room for
    // chance and still catches a lopsided stream.
    EXPECT_NEAR(sum / count, 0.5, 0.005);
    // A generator that filled only the upper bits would leave the last one 0 every time and give a
    // share of 0 here.
    EXPECT_NEAR(static_cast<double>(odd_low_bit) / count, 0.5, 0.01);
}

TEST(Random, IntegerDrawsAreUniform) {
    RANDOMSEED(99);
    const int n = 9;
    const int count = 90000;
    std::array<int, n> seen{};
    for (int i = 0; i < count; ++i) {
        const int k = RANDOMINT(n);
        // These two checks come before the count and leave the test when they fail, so a bad draw
        // never indexes outside the array.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, n);
        ++seen[static_cast<std::size_t>(k)];
    }
    // Chi-square with 8 degrees of freedom; 26.1 is the 0.1 % tail.
    double chi2 = 0;
    for (const int s : seen) {
        const double expected = static_cast<double>(count) / n;
        // Each value is expected 10,000 times; one seen 10,100 times adds 100 * 100 / 10,000 = 1
        // to the sum. The fixed seed makes the outcome the same on every run.
        chi2 += (s - expected) * (s - expected) / expected;
    }
    EXPECT_LT(chi2, 26.1);
}

TEST(Random, ScriptReplacesTheGeneratorForBothKinds) {
    static const double script[] = {0.0, 0.5, 0.999999, 0.25, 0.75};
    RANDOMSCRIPT(script);
    EXPECT_EQ(RANDOMINT(8), 0);
    EXPECT_EQ(RANDOMINT(8), 4);
    // 0.999999 * 8 is just under 8 and floors to 7, the highest value allowed; in the same way
    // 0.75 * 498 = 373.5 gives 373 below.
    EXPECT_EQ(RANDOMINT(8), 7);
    EXPECT_EQ(RANDOMREAL(), 0.25);
    EXPECT_EQ(RANDOMINT(498), 373);
    EXPECT_EQ(RANDOMDRAWS(), 5u);
}

TEST(Random, DrawCountRestartsAtSeedAndScript) {
    RANDOMSEED(5);
    RANDOMREAL();
    RANDOMINT(3);
    EXPECT_EQ(RANDOMDRAWS(), 2u);
    static const double script[] = {0.1};
    RANDOMSCRIPT(script);
    EXPECT_EQ(RANDOMDRAWS(), 0u);
    RANDOMREAL();
    EXPECT_EQ(RANDOMDRAWS(), 1u);
    RANDOMSEED(5);
    EXPECT_EQ(RANDOMDRAWS(), 0u);
}

TEST(Random, SeedEndsTheScript) {
    static const double script[] = {0.5};
    RANDOMSCRIPT(script);
    // This call seeds the generator itself, so the script is put back afterwards and the
    // RANDOMSEED below has a live script to end. Were the script to go on, the first draw would be
    // 0.5.
    const std::vector<double> expected = reals(11, 3);
    RANDOMSCRIPT(script);
    RANDOMSEED(11);
    for (const double e : expected) {
        EXPECT_EQ(RANDOMREAL(), e);
    }
}

TEST(Random, RandomizeSeedsFromTheClock) {
    RANDOMIZE();
    const double a = RANDOMREAL();
    RANDOMIZE();
    const double b = RANDOMREAL();
    // The seed has nanosecond resolution; two seeds read microseconds apart differ.
    EXPECT_NE(a, b);
    // RANDOMIZE restarts the count as a seed does, so only the draw after the second call is
    // counted.
    EXPECT_EQ(RANDOMDRAWS(), 1u);
}

using RandomDeathTest = ::testing::Test;

TEST(RandomDeathTest, ExhaustedScriptEndsTheProgram) {
    static const double script[] = {0.5, 0.5};
    // The statement runs in a child process, so its exit does not end the tests. Two values serve
    // one draw of each kind, and the third draw finds none left.
    EXPECT_EXIT(
        {
            RANDOMSCRIPT(script);
            RANDOMREAL();
            RANDOMINT(4);
            RANDOMREAL();
        },
        ::testing::ExitedWithCode(RANGE_FAILURE_STATUS), "scripted random draws ran out after 2");
}

TEST(RandomDeathTest, ScriptedDrawOutsideTheUnitIntervalIsRefused) {
    // 1.0 is the first value outside the interval; it would let RANDOMINT(n) return n itself. The
    // refusal comes when the script is set, before any draw is made.
    static const double script[] = {0.5, 1.0};
    EXPECT_EXIT(RANDOMSCRIPT(script), ::testing::ExitedWithCode(RANGE_FAILURE_STATUS),
                "must lie in \\[0, 1\\)");
}

} // namespace
} // namespace flyswarm
