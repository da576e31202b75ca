// SPDX-License-Identifier: MIT
// The range checks are on in every build and end the program at once, naming what failed.
#include "model/model.hpp"

#include <gtest/gtest.h>

namespace flyswarm {
namespace {

using RangeCheckDeathTest = ::testing::Test;

TEST(RangeCheckDeathTest, ArrayIndexOutsideItsBounds) {
    // Lambdas without captures convert to plain function pointers, so one table can hold different
    // faulty accesses. The messages are regular expressions, hence the escaped dots, and they need
    // match only part of the output: "DIRECTIONS = -1" passes without naming the bounds.
    struct {
        void (*touch)();
        const char* message;
    } const cases[] = {
        {[] { PIXELS[0].X = 1; }, "PIXELS = 0, outside 1 \\.\\.\\. 1000"},
        {[] { PIXELS[1001].X = 1; }, "PIXELS = 1001, outside 1 \\.\\.\\. 1000"},
        {[] { DIRECTIONS[0].VER = 1; }, "DIRECTIONS = 0, outside 1 \\.\\.\\. 8"},
        {[] { DIRECTIONS[9].VER = 1; }, "DIRECTIONS = 9, outside 1 \\.\\.\\. 8"},
        {[] { DIRECTIONS[-1].VER = 1; }, "DIRECTIONS = -1"},
        // A batch of steps holds at most STEP_BATCH flies and at least one.
        {[] { step_flies(&PIXELS[1], STEP_BATCH + 1); },
         "step_flies count = 65, outside 1 \\.\\.\\. 64"},
        {[] { step_flies(&PIXELS[1], 0); }, "step_flies count = 0"},
    };
    for (const auto& c : cases) {
        // The death test runs the access in a child process, so ending the program there leaves
        // this loop free to go on to the next case.
        EXPECT_EXIT(c.touch(), ::testing::ExitedWithCode(RANGE_FAILURE_STATUS), c.message);
    }
}

// These writes run in the test process itself, so a check that is one too strict at either end
// would stop the whole test program.
TEST(RangeCheckDeathTest, IndexesAtTheBoundsPass) {
    PIXELS[1].X = 1;
    PIXELS[1000].X = 1000;
    DIRECTIONS[1].VER = 1;
    DIRECTIONS[8].VER = 8;
    EXPECT_EQ(PIXELS[1000].X, 1000);
    EXPECT_EQ(DIRECTIONS[8].VER, 8);
}

TEST(RangeCheckDeathTest, StoreIntoANarrowerType) {
    // The accepted values are the extremes of the target type and the refused ones lie just past
    // them, such as 32767 against 32768. The second argument is the name that the failure message
    // starts with.
    EXPECT_EQ(narrow<std::int16_t>(32767, "x"), 32767);
    EXPECT_EQ(narrow<std::int16_t>(-32768, "x"), -32768);
    EXPECT_EQ(narrow<std::uint8_t>(255, "x"), 255);
    EXPECT_EXIT(narrow<std::int16_t>(32768, "BEGINX"),
                ::testing::ExitedWithCode(RANGE_FAILURE_STATUS), "BEGINX = 32768");
    EXPECT_EXIT(narrow<std::int16_t>(-32769, "fly X"),
                ::testing::ExitedWithCode(RANGE_FAILURE_STATUS), "fly X = -32769");
    EXPECT_EXIT(narrow<std::uint8_t>(-1, "XYTONUM direction"),
                ::testing::ExitedWithCode(RANGE_FAILURE_STATUS), "XYTONUM direction = -1");
}

} // namespace
} // namespace flyswarm
