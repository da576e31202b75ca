// SPDX-License-Identifier: MIT
// The progress bar's text on a clock of the test's own: what is done of how much, the rate, and
// the time left in minutes and seconds.
#include "lab/out/progress.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace flyswarm {
namespace {

struct progress_case {
    std::uint64_t total, done;
    double seconds; // since the start
    const char* text;
};

void PrintTo(const progress_case& c, std::ostream* out) {
    *out << c.done << " of " << c.total << " after " << c.seconds << " s";
}

class ProgressText : public ::testing::TestWithParam<progress_case> {};

TEST_P(ProgressText, SaysWhatIsDoneHowFastAndWhatIsLeft) {
    const progress_case& c = GetParam();
    constexpr std::uint64_t START = 5'000'000'000; // any monotonic time
    const progress bar{"runs", c.total, START, START, false, true};
    const auto now = START + static_cast<std::uint64_t>(c.seconds * 1e9);
    EXPECT_EQ(progress_text(bar, c.done, now), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ProgressText,
    ::testing::Values(
        // 10 runs a second, 3,599 s left: 59 minutes and 59 seconds.
        progress_case{36'000, 10, 1.0,
                      "[..............................] 10/36000 runs, 10/s, 59:59 left"},
        progress_case{7'200, 3'600, 1800.0,
                      "[###############...............] 3600/7200 runs, 2.0/s, 30:00 left"},
        progress_case{1'000, 999, 9.99,
                      "[#############################.] 999/1000 runs, 100/s, 0:00 left"},
        // Two hours left: minutes go past 59.
        progress_case{10, 1, 800.0,
                      "[###...........................] 1/10 runs, 0.0/s, 120:00 left"},
        progress_case{4, 4, 2.0, "[##############################] 4/4 runs, 2.0/s, 0:00 left"},
        progress_case{0, 0, 2.0, "[##############################] 0/0 runs, 0.0/s, 0:00 left"},
        progress_case{100, 0, 0.0,
                      "[..............................] 0/100 runs, 0.0/s, 0:00 left"}));

} // namespace
} // namespace flyswarm
