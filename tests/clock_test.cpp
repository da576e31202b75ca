// SPDX-License-Identifier: MIT
// The clock adapter's sleep: it wakes at the time asked for, never before it and never a whole
// second late, whatever the nanoseconds of that time (the lab's viewer paces its frames by it).
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace flyswarm {
namespace {

constexpr std::uint64_t SECOND = 1'000'000'000;
// Far more than a busy machine keeps a sleeper waiting, far less than the second a wrong
// split of the time into seconds and nanoseconds would add.
constexpr std::uint64_t LATE_BOUND = 500'000'000;

TEST(Clock, SleepUntilWakesAtTheTimeAskedForAtAnyNanoseconds) {
    // The nanoseconds of the time to wake at: a whole second, just after one, half-way, just
    // before the next. Each is the next such time to come, less than a second away.
    for (const std::uint64_t nanoseconds :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{500'000'000}, SECOND - 1}) {
        SCOPED_TRACE(nanoseconds);
        const std::uint64_t now = monotonic_ns();
        std::uint64_t target = now / SECOND * SECOND + nanoseconds;
        if (target <= now) {
            target += SECOND;
        }
        sleep_until_ns(target);
        const std::uint64_t woke = monotonic_ns();
        EXPECT_GE(woke, target);
        EXPECT_LT(woke, target + LATE_BOUND) << "woke " << (woke - target) << " ns late";
    }
}

TEST(Clock, SleepUntilATimeGoneReturnsAtOnce) {
    const std::uint64_t before = monotonic_ns();
    sleep_until_ns(before - SECOND / 2);
    EXPECT_LT(monotonic_ns(), before + LATE_BOUND);
}

} // namespace
} // namespace flyswarm
